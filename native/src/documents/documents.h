// Opening and saving documents: reading a file into a tab (or handing a file
// too large to edit whole to the large-text view) and writing the tab back
// through the safe write after reconciling its stamp with the file on disk.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "documents/encoding.h"
#include "documents/file_stamp.h"
#include "documents/save_backup.h"

namespace bq::documents {

// Files up to this size are read whole; larger ones open as large texts.
inline constexpr std::uint64_t whole_file_limit = 16 * 1024 * 1024;
// Large texts get a content hash only up to this size.
inline constexpr std::uint64_t content_hash_limit = 64 * 1024 * 1024;

inline constexpr const char* changed_while_opening_text = "File changed while opening. Open it again.";
inline constexpr const char* vanished_text = "The file no longer exists on disk.";

struct OpenedFile {
  std::string path;  // display path of the canonical path
  std::uint64_t size = 0;
  std::optional<std::string> text;   // none for a large text or bytes that are not text
  std::optional<Encoding> encoding;  // what decoded `text`
  std::optional<Encoding> large_text_encoding;
  std::optional<std::string> content_hash;
  FileStamp stamp;
  bool read_only = false;
};

struct SaveResult {
  FileStamp stamp;
  std::uint64_t size = 0;  // bytes written
  std::optional<std::string> content_hash;
};

struct SaveRequest {
  std::string path;
  std::string text;
  std::optional<FileStamp> expected;
  std::optional<Encoding> encoding;  // none: "utf8"
  std::optional<SaveBackup> backup;
  std::optional<std::string> expected_hash;
  bool recreate = false;
};

// What save_file decides before it writes: the encoded bytes with their hash
// and size, and the stamp the target must still have (none: no comparison,
// or `recreate`).
struct SaveInput {
  std::vector<unsigned char> bytes;
  SaveResult result;  // without its stamp
  std::optional<FileStamp> expected;
};
std::expected<SaveInput, std::string> save_input(const SaveRequest& request);

std::expected<OpenedFile, std::string> open_file(const std::string& path, std::optional<Encoding> requested);
std::expected<SaveResult, std::string> save_file(const SaveRequest& request);

// The content hash of a file that must still carry `expected`; the
// file_content_hash command.
std::expected<std::string, std::string> hash_file_guarded(const std::string& path, const FileStamp& expected);
// Gives the owner write permission back; answers the new stamp.
std::expected<FileStamp, std::string> clear_read_only(const std::string& path, const FileStamp& expected);
// The display path a save dialog's answer stands for, also for a new file.
std::expected<std::string, std::string> resolve_save_destination(const std::string& path);

// "The file no longer exists on disk." when nothing is at `path` (links are
// not followed); any other outcome lets the caller go on.
std::expected<void, std::string> require_existing_file(const std::string& path);
// The stamp a save must find: `expected`, or the current stamp when only the
// file's metadata changed and its bytes still hash to `expected_hash`.
std::expected<FileStamp, std::string> reconcile_expected_stamp(const std::string& path, const FileStamp& expected,
                                                               const std::optional<std::string>& expected_hash);

}  // namespace bq::documents
