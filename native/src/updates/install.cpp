/*
 * Puts a downloaded update in the place of the running copy. install_pending_update takes the
 * record out of updates.ready and compares the file's hash with the recorded one. Then
 * install_folder unpacks an archive beside the install folder and swaps the two by renaming, or
 * install_executable renames the single program to ".old" and writes the new one. Errors go to
 * report_install_failure. If a restart was requested, the program is started with this process's
 * identifier, which finish_after_update waits for.
 */
#include "updates/install.h"

#include <cstdio>

#include <archive.h>
#include <archive_entry.h>

#include "documents/checksum.h"
#include "documents/safe_write.h"
#include "platform/file_system.h"
#include "platform/process_control.h"
#include "platform/random.h"

namespace bq::updates {
namespace {

using Failure = std::expected<void, std::string>;

void start_after_update(const std::string& executable) {
  (void)platform::spawn_detached(executable, {"--after-update", std::to_string(platform::current_process_id())});
}

// "program" gives ".", "/program" gives "/" and "/opt/app/program" gives "/opt/app".
std::string folder_of(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Without a slash, npos + 1 wraps to 0 and the whole path is the name.
std::string name_of(const std::string& path) { return path.substr(path.rfind('/') + 1); }

std::expected<std::string, std::string> file_hash(const std::string& path) {
  auto file = platform::open_for_reading(path);
  if (!file) return std::unexpected(file.error().text());
  return documents::hash_stream(*file, UINT64_MAX);
}

// A name of the archive that stays inside the folder: relative, without "..".
bool stays_inside(std::string_view name) {
  if (name.empty() || name.front() == '/') return false;
  std::size_t start = 0;
  while (start <= name.size()) {
    auto slash = name.find('/', start);
    std::string_view part =
        name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    // Compares whole parts, so "a/../b" is refused while "a..b" passes.
    if (part == "..") return false;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return true;
}

// Extracts the gzip tar archive that `open` opens on the reader into the new
// folder `into`.
template <class Open>
Failure extract(Open open, const std::string& into) {
  struct archive* reader = archive_read_new();
  struct archive* writer = archive_write_disk_new();
  archive_read_support_filter_gzip(reader);
  archive_read_support_format_tar(reader);
  // Restores times and permissions, and refuses ".." and writing through symbolic links. The flag
  // against absolute paths is not among them, because `into` is put before each name and may
  // itself be absolute; stays_inside refuses absolute names beforehand.
  archive_write_disk_set_options(writer, ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                             ARCHIVE_EXTRACT_SECURE_SYMLINKS);
  Failure result;
  auto fail = [&](struct archive* which) {
    // libcurl's counterpart aside, libarchive may have no text for an error, and a std::string
    // can't be built from a null pointer.
    const char* text = archive_error_string(which);
    result = std::unexpected(std::string(text ? text : "the release archive could not be read"));
  };
  if (open(reader) != ARCHIVE_OK) {
    fail(reader);
  } else {
    struct archive_entry* entry = nullptr;
    while (result) {
      int status = archive_read_next_header(reader, &entry);
      if (status == ARCHIVE_EOF) break;
      // Warnings count as failures too: anything but ARCHIVE_OK ends the extraction.
      if (status != ARCHIVE_OK) {
        fail(reader);
        break;
      }
      // Names are checked as the secure flags would, then placed under the folder.
      std::string name = archive_entry_pathname(entry);
      if (!stays_inside(name)) {
        result = std::unexpected("the release archive names a path outside its folder (" + name + ")");
        break;
      }
      archive_entry_set_pathname(entry, (into + "/" + name).c_str());
      // A hard link names another entry by its path in the archive. That name needs the same check
      // and the same prefix, or it would be looked up from the working directory.
      if (const char* link = archive_entry_hardlink(entry)) {
        std::string target = link;
        if (!stays_inside(target)) {
          result = std::unexpected("the release archive names a path outside its folder (" + target + ")");
          break;
        }
        archive_entry_set_hardlink(entry, (into + "/" + target).c_str());
      }
      if (archive_write_header(writer, entry) != ARCHIVE_OK) {
        fail(writer);
        break;
      }
      const void* block = nullptr;
      size_t size = 0;
      la_int64_t offset = 0;
      while (true) {
        // Blocks come with their offset in the file, which is passed on so that gaps in a sparse
        // file stay in place. The breaks leave just this inner loop; the failed result then ends
        // the outer one.
        int read = archive_read_data_block(reader, &block, &size, &offset);
        if (read == ARCHIVE_EOF) break;
        if (read != ARCHIVE_OK) {
          fail(reader);
          break;
        }
        if (archive_write_data_block(writer, block, size, offset) != ARCHIVE_OK) {
          fail(writer);
          break;
        }
      }
      if (result && archive_write_finish_entry(writer) != ARCHIVE_OK) fail(writer);
    }
  }
  // The disk writer leaves some work, such as folder permissions and times, until it is closed, so
  // a failure here counts. An earlier error is kept, as it is the cause.
  if (archive_write_close(writer) != ARCHIVE_OK && result) fail(writer);
  archive_write_free(writer);
  archive_read_free(reader);
  return result;
}

}  // namespace

std::expected<void, std::string> extract_release_archive(const std::string& archive_path, const std::string& into) {
  return extract(
      [&](struct archive* reader) { return archive_read_open_filename(reader, archive_path.c_str(), 65536); }, into);
}

std::expected<void, std::string> extract_release_archive(std::span<const unsigned char> archive,
                                                         const std::string& into) {
  return extract(
      [&](struct archive* reader) { return archive_read_open_memory(reader, archive.data(), archive.size()); }, into);
}

namespace {

// "<base>.<tag>-" and six random letters and digits.
std::string sibling_name(const std::string& base, std::string_view tag) {
  static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = base + "." + std::string(tag) + "-";
  unsigned char bytes[6];
  platform::random_bytes(bytes);
  // Maps each byte to one of the 36 characters by its remainder: 37 gives index 1, the letter "b".
  for (unsigned char b : bytes) name += alphabet[b % 36];
  return name;
}

constexpr int sibling_attempts = 100;

// A new empty folder beside `folder` that this update made; nothing there before is touched.
std::expected<std::string, std::string> make_sibling_folder(const std::string& folder, std::string_view tag) {
  for (int attempt = 0;; ++attempt) {
    std::string name = sibling_name(folder, tag);
    auto made = platform::make_folder(name);
    if (made) return name;
    // Only a name already in use is worth another try; other errors end at once. Attempts run from
    // 0 to 100, so there are at most 101 names.
    if (made.error().kind() != platform::ErrorKind::Exists || attempt == sibling_attempts) {
      return std::unexpected(made.error().text());
    }
  }
}

// Moves `folder` to a new name beside it, never over anything there; answers that name.
std::expected<std::string, std::string> move_aside(const std::string& folder, std::string_view tag) {
  for (int attempt = 0;; ++attempt) {
    std::string name = sibling_name(folder, tag);
    auto moved = platform::rename_without_replacing(folder, name);
    if (moved) return name;
    // The same retry rule as in make_sibling_folder: a new random name after a clash, and an
    // immediate end on other errors.
    if (moved.error().kind() != platform::ErrorKind::Exists || attempt == sibling_attempts) {
      return std::unexpected(moved.error().text());
    }
  }
}

// The installed copy: the archive's tree takes the install folder's place.
// Only the two siblings it makes itself are ever removed.
Failure install_folder(const ReadyUpdate& ready, const std::string& executable) {
  std::string folder = folder_of(executable);
  // Made in the same parent as the install folder, so the finished tree can take its place by a
  // rename instead of a copy.
  auto fresh = make_sibling_folder(folder, "new");
  if (!fresh) return std::unexpected(fresh.error());
  if (auto extracted = extract_release_archive(ready.path, *fresh); !extracted) {
    (void)platform::remove_tree(*fresh);
    return extracted;
  }
  // Checked while the installed folder is still untouched: an archive without the program must not
  // replace a working copy.
  auto program = platform::path_info(*fresh + "/" + name_of(executable));
  if (!program || !program->regular()) {
    (void)platform::remove_tree(*fresh);
    return std::unexpected("the release archive has no " + name_of(executable));
  }
  // From here until the next rename succeeds, nothing exists under the install folder's name. Keep
  // work that can fail or take long out of this gap.
  auto old = move_aside(folder, "old");
  if (!old) {
    (void)platform::remove_tree(*fresh);
    return std::unexpected(old.error());
  }
  // If the new tree can't be placed, the old one is renamed back before the new one is deleted.
  // The old tree is removed only after the swap has succeeded.
  if (auto placed = platform::rename_without_replacing(*fresh, folder); !placed) {
    (void)platform::rename_without_replacing(*old, folder);
    (void)platform::remove_tree(*fresh);
    return std::unexpected(placed.error().text());
  }
  (void)platform::remove_tree(*old);
  (void)platform::remove_file(ready.path);
  return {};
}

// Writes the new executable beside the old one and renames it into place.
Failure place_executable(const ReadyUpdate& ready, const std::string& executable) {
  auto source = platform::open_for_reading(ready.path);
  if (!source) return std::unexpected(source.error().text());
  auto sibling = documents::TemporarySibling::create_unnamed(folder_of(executable));
  if (!sibling) return std::unexpected(sibling.error());
  documents::ContentSink sink(sibling->file());
  std::uint64_t offset = 0;
  while (true) {
    // Copies up to 1 MiB a round and advances by the count really copied, so a short round loses
    // nothing; 0 marks the end of the source.
    auto copied = sink.copy_from(*source, offset, 1 << 20);
    if (!copied) return std::unexpected(copied.error());
    if (*copied == 0) break;
    offset += *copied;
  }
  if (auto flushed = sink.flush(); !flushed) return flushed;
  // The download was created with mode 0600, so the right to execute has to be given here, before
  // the file gets its final name.
  if (auto mode = platform::set_mode(sibling->file(), 0755); !mode) return std::unexpected(mode.error().text());
  // The contents reach the disk before the name points to them; otherwise a crash could leave an
  // incomplete program under that name.
  if (auto synced = platform::sync_file(sibling->file()); !synced) return std::unexpected(synced.error().text());
  if (auto placed = sibling->place(executable, true); !placed) return std::unexpected(placed.error().text());
  return {};
}

// The portable copy: the executable is kept as "<exe>.old" until the new copy starts.
Failure install_executable(const ReadyUpdate& ready, const std::string& executable) {
  // The name is fixed, not random, because finish_after_update looks for exactly this one after
  // the restart.
  std::string old = executable + ".old";
  (void)platform::remove_file(old);
  if (auto moved = platform::rename_replacing(executable, old); !moved) return std::unexpected(moved.error().text());
  // On failure, whatever stands under the program's name is removed and the old copy is renamed
  // back, so the program can still be started.
  if (auto placed = place_executable(ready, executable); !placed) {
    (void)platform::remove_file(executable);
    (void)platform::rename_replacing(old, executable);
    return placed;
  }
  (void)platform::remove_file(ready.path);
  return {};
}

}  // namespace

void report_install_failure(UpdateHost& host, const std::string& executable, bool restart, const std::string& error) {
  std::string text = "Brightquill couldn't install the update: " + error +
                     "\n\nThis copy of Brightquill is unchanged. Try Update now again later.";
  std::fprintf(stderr, "%s\n", text.c_str());
  host.show_warning("Brightquill update", text);
  // The program is about to be replaced by a fresh start even though the update failed, since the
  // restart was asked for; it starts whatever stands at the executable's path.
  if (restart) start_after_update(executable);
}

void install_pending_update(Updates& updates, UpdateHost& host, const InstallOptions& options) {
  std::optional<ReadyUpdate> taken;
  // The swap empties the shared record under the lock, so a second call finds nothing to install,
  // and the slow work below runs without the lock. After a failed installation the record is gone,
  // and download_update has to fetch the release again.
  if (!updates.ready.with([&](std::optional<ReadyUpdate>& ready) { taken.swap(ready); })) return;
  if (!taken) return;
  std::string executable;
  if (options.executable) {
    executable = *options.executable;
  } else if (auto own = platform::executable_path()) {
    executable = *own;
  } else {
    return;
  }

  auto hash = file_hash(taken->path);
  // A file that can't be read is treated like one that changed. The check comes directly before
  // the installation because the file has been lying in the updates folder since it was verified.
  if (!hash || *hash != taken->sha256) {
    report_install_failure(host, executable, taken->restart, changed_after_check_text);
    return;
  }
  Failure installed = taken->is_msi ? install_folder(*taken, executable) : install_executable(*taken, executable);
  if (!installed) {
    report_install_failure(host, executable, taken->restart, installed.error());
    return;
  }
  // Without a restart request the new copy is in place but isn't started here.
  if (taken->restart) start_after_update(executable);
}

}  // namespace bq::updates
