/*
 * Saves a file by writing the new content to a temporary sibling in the target's folder and then
 * renaming it over the target, so the target holds either the old content or the new.
 * prepare_guarded checks the target and fills the sibling, the sibling is synced,
 * place_guarded_write makes the backup, compares the stamp once more and moves the sibling, and
 * finish syncs the folder and returns the new stamp. TemporarySibling owns the file throughout and
 * discards it unless it was placed. recreate_file takes a similar way for a target that must not
 * exist.
 */
#include "documents/safe_write.h"

#include <variant>

#include <fmt/format.h>
#include <unicode/unistr.h>

#include "documents/paths.h"
#include "platform/directory.h"
#include "platform/errors.h"
#include "platform/facility_names.h"
#include "platform/file_copy.h"
#include "platform/random.h"

namespace bq::documents {
namespace {

using platform::ErrorKind;
using platform::os_error_text;
using Content = std::variant<std::span<const unsigned char>, const ContentWriter*>;

// Bounds the search for a free name, so a folder where every draw is taken ends in an error and
// not in an endless loop.
constexpr int max_temporary_names = 65536;
constexpr std::size_t sink_buffer_size = 256 * 1024;

std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }
std::unexpected<std::string> fail_os(const platform::SystemError& error) { return std::unexpected(error.text()); }

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// The last two characters of a sibling's name follow from its first four, so
// that what a killed save left is told apart from other programs' ".tmp" files.
std::string name_tag(std::string_view drawn) {
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (std::string_view part : {std::string_view("brightquill sibling "), drawn}) {
    for (char c : part) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  }
  // Two base-62 digits of the hash: 100 gives indexes 38 and 1, which are "m" and "B". The seed
  // text, the constants and the alphabet have to stay as they are, or siblings named under the
  // earlier rule are no longer recognised and stay in the folder.
  return {alphabet[hash % 62], alphabet[hash / 62 % 62]};
}

// Builds ".tmp", four drawn characters and two tag characters, the ten that
// is_temporary_sibling_name checks for.
std::string random_name() {
  std::string drawn;
  while (drawn.size() < 4) {
    unsigned char bytes[16];
    platform::random_bytes(bytes);
    for (unsigned char b : bytes) {
      if (b >= 248) continue;  // 248 = 4 * 62: keeps the draw uniform
      drawn += alphabet[b % 62];
      if (drawn.size() == 4) break;
    }
  }
  return ".tmp" + drawn + name_tag(drawn);
}

// Whether `path` still names the open `file`.
bool same_file(const std::string& path, const platform::File& file) {
  // The name is looked up without following a final link, so a link put in the file's place does
  // not match. A failed lookup on either side counts as no match, which makes the callers leave
  // the name alone.
  auto named = platform::link_info(path);
  auto opened = platform::file_info(file);
  return named && opened && named->device == opened->device && named->inode == opened->inode;
}

// Removes the siblings in `folder` that a killed save left: named by the
// namer, regular files of this user, and locked by no open file.
void remove_stale_siblings(const std::string& folder) {
  auto names = platform::folder_names(folder);
  // Cleaning up is a side job: a folder that cannot be listed, or a sibling that cannot be opened,
  // does not stop the save.
  if (!names) return;
  for (const std::string& name : *names) {
    if (!is_temporary_sibling_name(name)) continue;
    std::string path = join_path(folder, name);
    auto file = platform::open_for_reading(path, false);
    if (!file) continue;
    auto info = platform::file_info(*file);
    if (!info || !info->regular() || info->owner != platform::current_user()) continue;
    auto locked = platform::try_lock(*file);
    if (!locked || !*locked) continue;  // a live save holds it, or locks do not work here
    // The name is compared again under the lock. Between the open and the lock it may have been
    // renamed or given to another file, which would then be removed by mistake.
    if (same_file(path, *file)) (void)platform::remove_file(path);
  }
}

std::expected<void, std::string> write_content(const TemporarySibling& sibling, const Content& content) {
  if (const auto* bytes = std::get_if<std::span<const unsigned char>>(&content)) {
    if (auto written = platform::write_all(sibling.file(), *bytes); !written) return fail_os(written.error());
    return {};
  }
  ContentSink sink(sibling.file());
  if (auto written = (*std::get<const ContentWriter*>(content))(sink); !written) return written;
  // The writer's last bytes may still be in the sink's buffer, and the sink does not outlive this
  // function, so they have to be written here.
  return sink.flush();
}

// The target as it is now, without following a final link: its stamp, or the
// conflict sentence when it is gone or no longer a regular file.
std::expected<FileStamp, std::string> current_stamp(const std::string& target) {
  auto file = platform::open_for_reading(target, false);
  // A link standing here now means that the target was replaced after prepare_guarded had looked
  // at it.
  if (!file) return file.error().kind() == ErrorKind::IsLink ? fail(conflict_text) : fail_os(file.error());
  auto info = platform::file_info(*file);
  if (!info) return fail_os(info.error());
  if (!is_regular_file(*info)) return fail(conflict_text);
  return stamp_of(*info);
}

// New files get the mode a plain create would have given them.
std::expected<void, std::string> give_new_file_mode(const TemporarySibling& sibling) {
  // The sibling was created with mode 0600. With a creation mask of 022 the new file gets 0644.
  if (auto set = platform::set_mode(sibling.file(), 0666 & ~platform::creation_mask()); !set)
    return fail_os(set.error());
  return {};
}

std::expected<FileStamp, std::string> finish(const TemporarySibling& sibling, const std::string& folder) {
  // The rename is done; syncing its folder makes it durable. The content is in
  // place either way, so a failure here does not fail the save.
  (void)platform::sync_folder(folder);
  // The stamp is taken after the rename, which can alter the change time it contains, and through
  // the handle, so it describes this save even if another program has already replaced the path.
  return stamp_handle(sibling.file());
}

std::expected<PreparedWrite, std::string> prepare_guarded(const std::string& target, const Content& content,
                                                          const std::optional<FileStamp>& expected,
                                                          std::optional<SaveBackup> backup) {
  // Nothing here modifies the target; the replacement is completed beside it. The returned guard
  // carries what place_guarded_write must check at the moment of the move.
  auto folder = folder_of(target);
  if (!folder) return fail("Invalid destination.");

  // Look at the target before anything is written.
  std::optional<platform::File> current;
  std::optional<FileStamp> stamp;
  if (auto opened = platform::open_for_reading(target, false); opened) {
    auto info = platform::file_info(*opened);
    if (!info) return fail_os(info.error());
    if (!is_regular_file(*info)) return fail(not_regular_text);
    // A rename needs write permission on the folder and not on the file, so without this test a
    // read-only file would be replaced all the same.
    if (auto refused = read_only_refusal(target, *info)) return fail(*refused);
    stamp = stamp_of(*info);
    if (expected && *expected != *stamp) return fail(conflict_text);
    current = std::move(*opened);
  } else if (opened.error().kind() == ErrorKind::IsLink) {
    return fail(not_regular_text);  // a symbolic link
  } else if (opened.error().kind() != ErrorKind::NotFound || expected) {
    // A missing target is an error only when the caller expected a certain version. Otherwise it
    // means a new file, and current and stamp stay empty.
    return fail_os(opened.error());
  }

  auto sibling = TemporarySibling::create_unnamed(*folder);
  if (!sibling) return std::unexpected(sibling.error());
  if (auto written = write_content(*sibling, content); !written) return std::unexpected(written.error());

  if (current) {
    // The rename puts a different file at the target's name, so the old file's named streams and
    // permissions have to be carried over to the sibling.
    if (auto copied = copy_named_streams(*current, sibling->file()); !copied) return std::unexpected(copied.error());
    if (auto kept = keep_permissions(*current, sibling->file()); !kept) return std::unexpected(kept.error());
    current->close();
  } else if (auto mode = give_new_file_mode(*sibling); !mode) {
    return std::unexpected(mode.error());
  }
  // Without an expected stamp the one read above is kept, so a change made while the content was
  // being written is still noticed. A new file has neither stamp and must be placed without
  // replacing anything.
  return PreparedWrite{std::move(*sibling), WriteGuard{target, stamp.has_value(), expected ? expected : stamp, backup}};
}

std::expected<FileStamp, std::string> write_guarded(const std::string& target, const Content& content,
                                                    const std::optional<FileStamp>& expected,
                                                    std::optional<SaveBackup> backup) {
  auto prepared = prepare_guarded(target, content, expected, backup);
  if (!prepared) return std::unexpected(prepared.error());
  // The content has to reach the disk before the rename does; after a crash the name could
  // otherwise lead to an incomplete file.
  if (auto synced = platform::sync_file(prepared->sibling.file()); !synced) return fail_os(synced.error());
  if (auto placed = place_guarded_write(prepared->guard, prepared->sibling); !placed)
    return std::unexpected(placed.error());
  return finish(prepared->sibling, prepared->sibling.folder());
}

}  // namespace

bool is_temporary_sibling_name(std::string_view name) {
  // The length check also keeps the substr calls in range. A foreign file named ".tmp" and six
  // letters or digits still has to pass the tag comparison, which few names do.
  if (name.size() != 10 || !name.starts_with(".tmp")) return false;
  for (char c : name.substr(4)) {
    if (std::string_view(alphabet).find(c) == std::string_view::npos) return false;
  }
  return name.substr(8) == name_tag(name.substr(4, 4));
}

std::expected<TemporarySibling, std::string> TemporarySibling::create(const std::string& folder) {
  remove_stale_siblings(folder);
  for (int attempt = 0; attempt < max_temporary_names; ++attempt) {
    std::string path = join_path(folder, random_name());
    // Mode 0600 keeps other users from reading the content before the final permissions are set.
    auto file = platform::create_exclusive(path, 0600);
    if (!file) {
      // Only a name already in use is worth another draw; a full disk or a folder without write
      // permission would fail each time.
      if (file.error().kind() != ErrorKind::Exists) return fail_os(file.error());
      continue;
    }
    // Another save's clean-up may take the name before the lock: then it is
    // left to that clean-up and another name is drawn.
    auto locked = platform::try_lock(*file);
    // Only a lock held by someone else rejects the name. A lock call that fails is let through, so
    // saving still works where locks are not supported.
    if (locked && !*locked) continue;
    // A clean-up may have locked, removed and closed the file before this lock was taken. The lock
    // then succeeds on a file that no longer has its name.
    if (!same_file(path, *file)) continue;
    return TemporarySibling(folder, std::move(path), std::move(*file));
  }
  return fail("too many temporary files exist");
}

std::expected<TemporarySibling, std::string> TemporarySibling::create_unnamed(const std::string& folder) {
  auto file = platform::create_unnamed(folder, 0600);
  // Where unnamed files cannot be made, a named sibling does the same job. create cleans up the
  // folder itself, so the call below is not needed on this path.
  if (!file) return create(folder);
  remove_stale_siblings(folder);
  // Held from the start, so the name it takes before replacing a file is never
  // taken for a killed save's.
  (void)platform::try_lock(*file);
  // The empty path marks a file without a name; place and the destructor both test for it.
  return TemporarySibling(folder, std::string(), std::move(*file));
}

TemporarySibling::TemporarySibling(TemporarySibling&& other) noexcept
    : folder_(std::move(other.folder_)),
      path_(std::move(other.path_)),
      file_(std::move(other.file_)),
      kept_(other.kept_) {
  // The object moved from must not remove the file, which now belongs to the new owner.
  other.kept_ = true;
}

TemporarySibling::~TemporarySibling() {
  if (!kept_) {
    // An unnamed file disappears when it is closed, so only a named one has to be removed.
    if (!path_.empty()) (void)platform::remove_file(path_);
    file_.close();
  }
}

platform::Sys<void> TemporarySibling::place(const std::string& destination, bool replace_existing) {
  // An unnamed file goes to a new destination with a single link, which fails if something is
  // already there. To replace a target it takes a sibling name first and is then renamed like a
  // named sibling. kept_ is set only after success, so the destructor discards the file when the
  // move fails.
  if (path_.empty()) {
    if (!replace_existing) {
      auto linked = platform::link_unnamed(file_, destination);
      if (linked) kept_ = true;
      return linked;
    }
    // A link never replaces: the content takes a free sibling name first, then
    // that name is renamed over the target.
    for (int attempt = 0; path_.empty(); ++attempt) {
      if (attempt == max_temporary_names) return std::unexpected(platform::SystemError::of(ErrorKind::Exists));
      std::string path = join_path(folder_, random_name());
      auto linked = platform::link_unnamed(file_, path);
      if (linked) {
        // From here the file counts as a named sibling: if the rename below fails, the destructor
        // removes this name.
        path_ = std::move(path);
      } else if (linked.error().kind() != ErrorKind::Exists) {
        return linked;
      }
    }
  }
  auto moved = replace_existing ? platform::rename_replacing(path_, destination)
                                : platform::rename_without_replacing(path_, destination);
  if (moved) kept_ = true;
  return moved;
}

std::expected<void, std::string> ContentSink::write(std::span<const unsigned char> bytes) {
  // The count covers bytes accepted, including those still in the buffer.
  written_ += bytes.size();
  // With 200 KiB buffered, a piece of 100 KiB does not fit: the buffer is flushed and the piece
  // starts a new one. A piece of 300 KiB is written directly after the flush, without a copy into
  // the buffer.
  if (buffer_.size() + bytes.size() <= sink_buffer_size) {
    if (buffer_.capacity() < sink_buffer_size) buffer_.reserve(sink_buffer_size);
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    return {};
  }
  // The older bytes must go out first, or a large piece written directly would land ahead of them
  // in the file.
  if (auto flushed = flush(); !flushed) return flushed;
  if (bytes.size() >= sink_buffer_size) {
    if (auto direct = platform::write_all(*file_, bytes); !direct) return fail_os(direct.error());
    return {};
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  return {};
}

std::expected<void, std::string> ContentSink::flush() {
  if (buffer_.empty()) return {};
  auto written = platform::write_all(*file_, buffer_);
  // The buffer is emptied even when the write failed, so a later flush does not write the same
  // bytes a second time.
  buffer_.clear();
  if (!written) return fail_os(written.error());
  return {};
}

std::expected<std::uint64_t, std::string> ContentSink::copy_from(const platform::File& source, std::uint64_t offset,
                                                                 std::uint64_t count) {
  // The buffered bytes belong before the copied range, so they are written first.
  if (auto flushed = flush(); !flushed) return std::unexpected(flushed.error());
  auto copied = copier_.copy(source, offset, *file_, count);
  if (!copied) return fail_os(copied.error());
  // The amount really copied is counted and returned, not the amount asked for, so the caller can
  // notice a short copy.
  written_ += *copied;
  return *copied;
}

std::expected<PreparedWrite, std::string> prepare_guarded_write(const std::string& target,
                                                                std::span<const unsigned char> content,
                                                                const std::optional<FileStamp>& expected,
                                                                std::optional<SaveBackup> backup) {
  return prepare_guarded(target, Content(content), expected, backup);
}

std::expected<void, std::string> place_guarded_write(const WriteGuard& guard, TemporarySibling& sibling) {
  const std::string& target = guard.target;
  std::optional<FileStamp> to_check = guard.to_check;
  // The backup is made before the last comparison, because copying can take a while; the stamp is
  // then checked right before the move, which keeps the time for an unnoticed change short.
  if (guard.backup) {
    auto made = make_save_backup(target, sibling.folder(), *guard.backup, to_check);
    if (!made) return fail(save_backup_error(made.error()));
    // From here the target has to match the stamp that the backup reported, no longer the one in
    // the guard.
    to_check = *made;
  }
  if (to_check) {
    auto now = current_stamp(target);
    if (!now) return std::unexpected(now.error());
    if (*now != *to_check) return fail(conflict_text);
  }
  // With no file there at the start, the move refuses to replace, so a file created meanwhile
  // makes the save fail and keeps its content.
  if (guard.replacing) return replace_with_temp(sibling, target, true);
  if (auto moved = sibling.place(target, false); !moved) return fail_os(moved.error());
  return {};
}

std::expected<FileStamp, std::string> write_file_guarded(const std::string& target,
                                                         std::span<const unsigned char> content,
                                                         const std::optional<FileStamp>& expected,
                                                         std::optional<SaveBackup> backup) {
  return write_guarded(target, Content(content), expected, backup);
}

std::expected<FileStamp, std::string> write_file_guarded(const std::string& target, const ContentWriter& content,
                                                         const std::optional<FileStamp>& expected,
                                                         std::optional<SaveBackup> backup) {
  // Only the address is stored, so nothing is copied; the writer belongs to the caller and lives
  // through the whole call.
  return write_guarded(target, Content(&content), expected, backup);
}

std::expected<FileStamp, std::string> recreate_file(const std::string& target, std::span<const unsigned char> content,
                                                    std::optional<SaveBackup> backup) {
  auto folder = folder_of(target);
  if (!folder) return fail("Invalid destination.");
  // The name itself is looked up, so even a link that leads nowhere counts as something in the
  // way.
  if (platform::link_info(target)) return fail(conflict_text);

  auto sibling = TemporarySibling::create_unnamed(*folder);
  if (!sibling) return std::unexpected(sibling.error());
  if (auto written = write_content(*sibling, Content(content)); !written) return std::unexpected(written.error());
  // Writing the content may have taken long enough for the file to come back, so the name is tried
  // again before the sync and the backup.
  if (auto back = platform::open_for_reading(target, true); back) {
    return fail(conflict_text);
  } else if (back.error().kind() != ErrorKind::NotFound) {
    return fail_os(back.error());
  }
  if (auto mode = give_new_file_mode(*sibling); !mode) return std::unexpected(mode.error());
  if (auto synced = platform::sync_file(sibling->file()); !synced) return fail_os(synced.error());
  if (backup) {
    auto made = make_save_backup(target, *folder, *backup, std::nullopt);
    if (!made) return fail(save_backup_error(made.error()));
    if (*made) {
      auto now = current_stamp(target);
      if (!now) return std::unexpected(now.error());
      if (*now != **made) return fail(conflict_text);
    }
  }
  // The move does not replace, so a file that appears after the checks above stays as it is and
  // the caller gets the conflict sentence.
  if (!sibling->place(target, false)) return fail(conflict_text);
  return finish(*sibling, *folder);
}

std::expected<void, std::string> copy_named_streams(const platform::File& source, const platform::File& destination) {
  auto copied = platform::copy_named_streams(source, destination, backup_marker_attribute);
  if (copied) return {};
  // A stream that changed during the copy gets its own sentence, since it is not a system error.
  if (copied.error().source_changed) return fail("A named stream changed while preparing the save.");
  return fail_os(copied.error().error);
}

std::expected<void, std::string> keep_permissions(const platform::File& source, const platform::File& destination) {
  auto info = platform::file_info(source);
  if (!info) return fail_os(info.error());
  // Losing permissions stops the save: the sibling is discarded and the target stays as it was.
  if (auto kept = platform::copy_access(source, *info, destination); !kept)
    return fail(fmt::format("Could not keep the file's permissions ({}).", os_error_text(kept.error())));
  return {};
}

std::expected<void, std::string> replace_with_temp(TemporarySibling& sibling, const std::string& target,
                                                   bool replace_existing) {
  auto name = file_name_of(target);
  if (!name) return fail("Invalid save filename.");
  auto folder = folder_of(target);
  if (!folder) return fail("Invalid save directory.");
  // Only the folder is resolved. The final name is joined on unresolved, so the rename acts on
  // that name and not on a file that a link there would lead to.
  auto canonical_folder = platform::canonical_path(*folder);
  if (!canonical_folder) return fail_os(canonical_folder.error());
  std::string destination = join_path(*canonical_folder, *name);
  if (auto moved = sibling.place(destination, replace_existing); !moved) return fail_os(moved.error());
  return {};
}

namespace {

std::string shown_name(const std::string& target) {
  std::string name;
  // Decoding replaces bytes that are not valid UTF-8 with U+FFFD, so the messages below are valid
  // text for any file name. A target without a file name is shown whole.
  icu::UnicodeString::fromUTF8(file_name_of(target).value_or(target)).toUTF8String(name);
  return name;
}

}  // namespace

bool is_read_only(const std::string& path, const platform::FileInfo& info) {
  // Both tests are needed: a privileged process may write a file whose owner write bit is clear,
  // and a file with that bit set can still be closed to this user.
  return !info.owner_writable() || !platform::may_write(path);
}

std::optional<std::string> read_only_refusal(const std::string& target, const platform::FileInfo& info) {
  if (!is_read_only(target, info)) return std::nullopt;
  // Only the owner gets the advice to clear the read-only box, since other users could not follow
  // it. They are told that they lack permission.
  if (!info.owner_writable() && info.owned_by_this_process()) return read_only_error(target);
  return no_write_permission_error(target);
}

std::string read_only_error(const std::string& target) {
  return fmt::format("{} is read-only. Clear its Read-only box in {}'s Properties, or use Save As.", shown_name(target),
                     platform::file_manager_name);
}

std::string no_write_permission_error(const std::string& target) {
  return fmt::format("You don't have permission to change {}. Use Save As to save a copy elsewhere.",
                     shown_name(target));
}

}  // namespace bq::documents
