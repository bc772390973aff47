/*
 * Carries out file commands against the disk and turns platform errors into sentences for the
 * user. The two commands that change a saved file, rename_file and recycle_file, take the stamp
 * the caller last saw and stop if the file on disk no longer matches it, so a stale view cannot
 * act on newer content. A rename checks the name, compares stamps, moves and opens the file again;
 * a deletion checks file and stamp, then leaves the move and its confirmation to recycle_path. The
 * remaining functions only read, and nothing is kept between calls.
 */
#include "documents/file_commands.h"

#include <algorithm>

#include <fmt/format.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "documents/paths.h"
#include "documents/safe_write.h"
#include "documents/utf8.h"
#include "platform/directory.h"
#include "platform/errors.h"
#include "platform/facility_names.h"
#include "platform/file_times.h"
#include "platform/trash.h"

namespace bq::documents {
namespace {

using platform::os_error_text;

// std::unexpected converts to an expected of any value type, so one helper serves functions with
// different results.
std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

bool only_white_space(std::string_view name) { return trim_white_space(name).empty(); }

// The nanoseconds are added, also before 1970: -1 seconds and 500000000 nanoseconds make -0.5.
double seconds_of(const platform::Instant& instant) {
  return static_cast<double>(instant.seconds) + static_cast<double>(instant.nanoseconds) / 1e9;
}

std::string lower_case(std::string_view name) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<std::int32_t>(name.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

}  // namespace

std::optional<std::string> check_new_name(std::string_view name) {
  // The length 10 is given because the last forbidden character is NUL; without it the view would
  // end before that character.
  constexpr std::string_view forbidden("\\/:*?<>|\"\0", 10);
  // The empty test must come first, since back() needs at least one character. A trailing space or
  // dot is refused too, so "notes." does not pass.
  bool bare = !name.empty() && is_utf8(name) && !only_white_space(name) && name.back() != ' ' && name.back() != '.' &&
              name.find_first_of(forbidden) == std::string_view::npos;
  if (!bare) return std::string("Enter a file name without a directory.");
  if (is_reserved_device_name(name))
    return fmt::format("Windows keeps the name {} for a device. Choose another name.", name);
  return std::nullopt;
}

std::expected<OpenedFile, std::string> rename_file(const std::string& path, const std::string& name,
                                                   const FileStamp& expected) {
  if (auto refused = check_new_name(name)) return fail(std::move(*refused));
  auto stamp = stamp_path(path);
  if (!stamp) return std::unexpected(stamp.error());
  // Compared before anything is touched, so a refused rename leaves the disk as it was.
  if (*stamp != expected) return fail("File changed on disk. Reload it before renaming.");

  // Keeps everything up to the last slash: "/a/b.txt" and "c.txt" give "/a/c.txt". With no slash,
  // npos + 1 wraps to 0 and the target is the bare name.
  std::string target = path.substr(0, path.rfind('/') + 1) + name;
  // When both paths count as equal there is nothing to move, and the file is simply opened again.
  if (!paths_equal(target, path)) {
    auto moved = platform::rename_without_replacing(long_path_for_move(path), long_path_for_move(target));
    if (!moved) return fail(os_error_text(moved.error()));
  }
  if (auto opened = open_file(target, std::nullopt)) return opened;

  // The file moved; only reading it again failed.
  OpenedFile minimal;
  // Reporting an error now would leave the caller with a path that no longer exists, so it gets
  // the new path and a stamp, the old one if no fresh one can be read.
  minimal.path = target;
  auto fresh = stamp_path(target);
  minimal.stamp = fresh ? std::move(*fresh) : expected;
  return minimal;
}

// Does not compare stamps; recycle_file does that before calling it.
std::expected<void, std::string> recycle_path(const std::string& path) {
  auto moved = platform::move_to_trash(path);
  if (!moved) {
    switch (moved.error().kind) {
      case platform::TrashFailure::Kind::NotLocal:
        return fail(fmt::format("This file isn't on a local hard drive, so it can't go to the {}. Delete it in {}.",
                                platform::trash_name, platform::file_manager_name));
      case platform::TrashFailure::Kind::Aborted: return fail("The file was not deleted.");
      case platform::TrashFailure::Kind::Failed:
        return fail(fmt::format("{} could not move the file to the {} (error 0x{:x}).", platform::trash_owner_name,
                                platform::trash_name, static_cast<unsigned>(moved.error().code)));
    }
  }
  // A reported success is not taken as proof: the path is looked up again, and one that still
  // exists is an error.
  if (platform::link_info(path)) return fail("The file is still on disk.");
  return {};
}

std::expected<void, std::string> recycle_file(const std::string& path, const FileStamp& expected) {
  auto info = platform::path_info(path);
  // Requires an absolute path to an existing regular file. `info` is tested before it is
  // dereferenced, so a failed lookup ends here as well.
  if (!path.starts_with('/') || !info || !is_regular_file(*info)) return fail("Only a saved file can be deleted.");
  auto stamp = stamp_path(path);
  if (!stamp) return std::unexpected(stamp.error());
  if (*stamp != expected) return fail("File changed on disk. Reload it before deleting.");
  return recycle_path(path);
}

std::expected<std::vector<DirEntry>, std::string> list_dir(const std::string& path) {
  auto listing = platform::list_directory(path, true);
  if (!listing) return fail(os_error_text(listing.error()));
  // A listing can arrive with an error of its own; the entries read so far are then dropped rather
  // than shown as the whole folder.
  if (listing->error) return fail(os_error_text(*listing->error));
  // Holds the lower-cased name beside the entry, so it is computed once per entry and not in each
  // comparison.
  struct Keyed {
    std::string key;
    DirEntry entry;
  };
  std::vector<Keyed> listed;
  for (auto& entry : listing->entries) {
    if (entry.kind == platform::EntryKind::Link || !is_utf8(entry.name)) continue;
    std::string joined = join_path(path, entry.name);
    // The name has passed already, so this catches a folder path that is not UTF-8 itself.
    if (!is_utf8(joined)) continue;
    // Must be computed before the next statement moves the name away.
    std::string key = lower_case(entry.name);
    listed.push_back({std::move(key),
                      DirEntry{std::move(entry.name), std::move(joined), entry.kind == platform::EntryKind::Folder}});
  }
  // Stable, so names with the same key, such as "A.txt" and "a.txt", keep the order of the
  // listing.
  std::stable_sort(listed.begin(), listed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.entry.directory != b.entry.directory) return a.entry.directory;
    return a.key < b.key;
  });
  std::vector<DirEntry> out;
  out.reserve(listed.size());
  for (auto& keyed : listed) out.push_back(std::move(keyed.entry));
  return out;
}

std::expected<TabDetails, std::string> file_tab_details(const std::string& path) {
  auto times = platform::file_times(path);
  if (!times) return fail(os_error_text(times.error()));
  return TabDetails{times->size, seconds_of(times->created), seconds_of(times->modified)};
}

// Each path gets one slot, empty on failure, so the caller can match results to paths by index.
std::vector<std::optional<double>> file_modified_times(const std::vector<std::string>& paths) {
  std::vector<std::optional<double>> out;
  out.reserve(paths.size());
  for (const std::string& path : paths) {
    auto info = platform::path_info(path);
    if (info) out.push_back(seconds_of({info->modified_seconds, info->modified_nanoseconds}));
    else out.push_back(std::nullopt);
  }
  return out;
}

std::expected<bool, std::string> file_read_only(const std::string& path) {
  auto info = platform::path_info(path);
  if (!info) return fail(os_error_text(info.error()));
  return is_read_only(path, *info);
}

// A failed lookup counts as no folder, so false does not prove that the path exists.
bool path_is_folder(const std::string& path) {
  auto info = platform::path_info(path);
  return info && info->folder();
}

}  // namespace bq::documents
