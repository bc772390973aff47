/*
 * Backs up a file beside itself: make_save_backup copies the target into a temporary sibling,
 * gives the copy the target's attributes, a marker and permissions, and moves it to the name
 * picked by choose_backup_path. The marker ties a backup to its source, so that choice can tell
 * this target's earlier backup from one made of another file. The target is stamped before the
 * copy and again after it, and the move comes last, so a failure before it leaves an earlier
 * backup as it was.
 */
#include "documents/save_backup.h"

#include <vector>

#include "documents/paths.h"
#include "documents/safe_write.h"
#include "platform/errors.h"

namespace bq::documents {
namespace {

using platform::error_kind;
using platform::ErrorKind;
using platform::os_error_text;

constexpr std::size_t copy_block_size = 128 * 1024;

std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }
std::unexpected<std::string> fail_os(const platform::SystemError& error) { return std::unexpected(error.text()); }

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool marker_names(const std::string& path, const std::string& name) {
  auto marker = read_backup_marker(path);
  return marker && *marker == name;
}

}  // namespace

// Works on the name alone, without a look at the disk. Replace turns "notes.txt" into "notes.bak",
// but appends when there is no extension, when the only dot leads (".profile" gives
// ".profile.bak") and for "notes.bak", which would otherwise be its own backup.
std::expected<std::string, std::string> backup_path_for(SaveBackup mode, const std::string& target) {
  auto name = file_name_of(target);
  if (!name) return fail("Invalid backup destination.");
  std::string folder_part = target.substr(0, target.size() - name->size());
  if (mode == SaveBackup::Replace) {
    std::size_t dot = name->rfind('.');
    bool has_extension = dot != std::string::npos && dot != 0;
    if (has_extension && !equals_ignoring_ascii_case(std::string_view(*name).substr(dot + 1), "bak"))
      return folder_part + name->substr(0, dot) + ".bak";
  }
  return folder_part + *name + ".bak";
}

std::expected<std::string, std::string> choose_backup_path(SaveBackup mode, const std::string& target) {
  auto candidate = backup_path_for(mode, target);
  if (!candidate) return candidate;
  auto append_path = backup_path_for(SaveBackup::Append, target);
  if (!append_path) return append_path;
  if (!platform::path_info(*candidate)) return candidate;

  auto name = file_name_of(target);
  bool name_is_text = name && is_valid_unicode(*name);
  if (name_is_text && marker_names(*candidate, *name)) return candidate;
  // In Replace mode "a.txt" and "a.md" share the candidate "a.bak". When its marker does not name
  // this target, the backup goes to "a.txt.bak" instead.
  if (!paths_equal(*candidate, *append_path)) return append_path;

  // From here the candidate is the append name itself. Unmarked, it is taken over; a marker naming
  // another file moves the backup one step on: target "a" finds "a.bak" marked "a.txt" and gets
  // "a.bak.bak".
  auto marker = read_backup_marker(*candidate);
  if (!marker) return candidate;
  if (name_is_text && *marker == *name) return candidate;
  if (!file_name_of(*append_path)) return fail("Invalid backup destination.");
  return *append_path + ".bak";
}

void write_backup_marker(const platform::File& backup, const std::string& target) {
  auto name = file_name_of(target);
  if (!name || !is_valid_unicode(*name)) return;
  std::span<const unsigned char> bytes(reinterpret_cast<const unsigned char*>(name->data()), name->size());
  (void)platform::write_attribute(backup, backup_marker_attribute, bytes);
}

std::optional<std::string> read_backup_marker(const std::string& path) {
  auto value = platform::read_attribute(path, backup_marker_attribute);
  if (!value) return std::nullopt;
  std::string text(value->begin(), value->end());
  if (!is_valid_unicode(text)) return std::nullopt;
  return text;
}

std::expected<std::optional<FileStamp>, std::string> make_save_backup(const std::string& target,
                                                                      const std::string& folder, SaveBackup mode,
                                                                      const std::optional<FileStamp>& stamp_to_check) {
  auto opened = platform::open_for_reading(target, false);
  if (!opened) {
    // Without a stamp to check, a missing target is a new file with nothing to back up; with one,
    // its absence is an error.
    if (error_kind(opened.error()) == ErrorKind::NotFound && !stamp_to_check) return std::optional<FileStamp>();
    if (error_kind(opened.error()) == ErrorKind::IsLink) return fail(not_regular_text);
    return fail_os(opened.error());
  }
  auto info = platform::file_info(*opened);
  if (!info) return fail_os(info.error());
  if (!is_regular_file(*info)) return fail(not_regular_text);
  FileStamp stamp = stamp_of(*info);
  if (stamp_to_check && *stamp_to_check != stamp) return fail(conflict_text);

  auto sibling = TemporarySibling::create_unnamed(folder);
  if (!sibling) return std::unexpected(sibling.error());
  std::vector<unsigned char> buffer(copy_block_size);
  std::uint64_t copied = 0;
  for (;;) {
    auto got = platform::read_some(*opened, buffer);
    if (!got) return fail_os(got.error());
    if (*got == 0) break;
    if (auto written = platform::write_all(sibling->file(), std::span(buffer).first(*got)); !written)
      return fail_os(written.error());
    copied += *got;
  }
  // Attributes come before permissions: setting user.* attributes needs write access to the file,
  // which the target's owner and mode may withhold.
  if (auto streams = copy_named_streams(*opened, sibling->file()); !streams) return std::unexpected(streams.error());
  write_backup_marker(sibling->file(), target);
  if (auto kept = keep_permissions(*opened, sibling->file()); !kept) return std::unexpected(kept.error());
  opened->close();
  // Flushed before the move, so that the backup's name does not come to stand for content still
  // unwritten.
  if (auto synced = platform::sync_file(sibling->file()); !synced) return fail_os(synced.error());

  // A count that differs from the first size means the file grew or shrank while it was read.
  if (copied != info->size) return fail(conflict_text);
  // Opens the path anew, since the first handle would still show the old file after another was
  // renamed over it.
  auto now = platform::open_for_reading(target, false);
  if (!now) return error_kind(now.error()) == ErrorKind::IsLink ? fail(conflict_text) : fail_os(now.error());
  auto now_info = platform::file_info(*now);
  if (!now_info) return fail_os(now_info.error());
  if (stamp_of(*now_info) != stamp) return fail(conflict_text);

  auto destination = choose_backup_path(mode, target);
  if (!destination) return std::unexpected(destination.error());
  if (auto moved = sibling->place(*destination, true); !moved) return fail_os(moved.error());
  return std::optional<FileStamp>(stamp);
}

std::string save_backup_error(const std::string& error) { return "Could not create the save backup: " + error; }

}  // namespace bq::documents
