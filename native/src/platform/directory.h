// Reading folders and opening files for reading, never blocking on FIFOs or
// devices. The one folder lister of the platform layer: a folder is listed by
// its path, by its name inside a folder held open, or through a folder held
// open itself, and its entries are then inspected and opened by name within it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace bq::platform {

enum class EntryKind : std::uint8_t {
  Regular,
  Folder,   // a real folder, not a link to one
  Link,     // a symbolic link, whatever it points to
  Special,  // FIFO, socket or device
};

struct DirectoryEntry {
  std::string name;
  EntryKind kind = EntryKind::Regular;
};

// A folder held open, so that its entries are opened by name within it rather
// than by their whole path. An empty one holds nothing.
class Folder {
 public:
  Folder() = default;
  explicit Folder(File file);
  ~Folder();
  Folder(Folder&& other) noexcept;
  Folder& operator=(Folder&& other) noexcept;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  const File& file() const { return file_; }
  bool is_open() const { return file_.is_open(); }

 private:
  File file_;
  bool counted_ = false;
};

// Opens the folder at `path` and holds it; anything that is not a folder
// fails with ENOTDIR, and so does a final link unless `follow_link`.
Sys<Folder> open_folder(const std::string& path, bool follow_link = false);

struct DirectoryListing {
  std::vector<DirectoryEntry> entries;  // in the order the folder gives them
  std::optional<SystemError> error;     // a read that failed after `entries`
  // The folder itself when the listing was asked to keep it open and the
  // process has descriptors to spare; else empty.
  std::shared_ptr<const Folder> folder;
};

// The entries of a folder, without "." and "..". With follow_link false a
// final symbolic link is not entered (the kernel answers ENOTDIR for a link
// and ELOOP for a link loop); a path that is not a folder fails with ENOTDIR.
// `stopped` is asked every thousand or so entries; when it answers true the
// listing fails with ECANCELED (ErrorKind::Canceled).
Sys<DirectoryListing> list_directory(const std::string& path, bool follow_link,
                                     const std::function<bool()>& stopped = {}, bool keep_open = false);
// The same for the entry `name` of a folder kept open, never following a
// final link: no path is looked up again.
Sys<DirectoryListing> list_directory_in(const Folder& parent, const std::string& name,
                                        const std::function<bool()>& stopped = {}, bool keep_open = false);
// The entries of a folder held open (the listing holds no folder of its own).
Sys<DirectoryListing> list_folder(const Folder& folder, const std::function<bool()>& stopped = {});
// The names in a folder, links followed, without "." and ".."; a failed read
// fails the whole listing.
Sys<std::vector<std::string>> folder_names(const std::string& path);

// What the entry `name` of `folder` itself is (a link is not followed).
Sys<FileInfo> entry_info(const Folder& folder, const std::string& name);

// What a path is, following links; ELOOP for a link loop.
Sys<EntryKind> path_kind(const std::string& path);

// A file opened for reading, with what it was when opened.
struct OpenedForReading {
  File file;
  std::uint64_t size = 0;
  EntryKind kind = EntryKind::Regular;
};

// Opens without blocking; a folder fails with EISDIR. With `within`, `name`
// is an entry of that folder and a final link is never followed (ELOOP);
// without it `name` is a path, followed when `follow_link`.
Sys<OpenedForReading> open_reading(const Folder* within, const std::string& name, bool follow_link);

// A regular file opened for reading, with its size when opened.
struct OpenedRegular {
  File file;
  std::uint64_t size = 0;
};

// Opens without blocking; anything but a regular file fails with EINVAL
// (EISDIR for a folder).
Sys<OpenedRegular> open_regular_for_reading(const std::string& path);
// The same for the entry `name` of `folder`; a link fails with ELOOP.
Sys<OpenedRegular> open_regular_in(const Folder& folder, const std::string& name);

}  // namespace bq::platform
