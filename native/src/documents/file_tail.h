// Reading what a growing file appended: the bytes after a known size, decoded
// as a continuation of the text already read, so a followed log need not be
// read whole at every step.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "documents/encoding.h"
#include "documents/file_stamp.h"

namespace bq::documents {

struct AppendedText {
  FileStamp stamp;         // the version whose bytes were read
  std::uint64_t size = 0;  // its size
  std::string text;        // its bytes after the known size, decoded
};

// The text a file holds after its first `offset` bytes, when it is still the
// file `expected` named (the same volume and file identifier) and those bytes
// still end with `known` (the text just before `offset`, as `encoding` stores
// it) and start with the encoding's byte-order mark. None when the file was
// replaced, is shorter, holds other bytes there, is too large to edit whole,
// or its new bytes are not a plain continuation in `encoding` (a NUL, a cut
// character, or bytes that the binary test near the start of the file could
// judge); a whole read then decides.
std::expected<std::optional<AppendedText>, std::string> read_appended_text(const std::string& path,
                                                                           const FileStamp& expected,
                                                                           std::uint64_t offset,
                                                                           const std::string& known, Encoding encoding);

}  // namespace bq::documents
