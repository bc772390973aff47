// Byte edits of the hex view, written at once through the safe write: an
// overwrite of existing bytes in a file of any size (streamed), and a splice
// that removes and inserts bytes in files of up to 16 MiB.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "documents/documents.h"
#include "documents/file_stamp.h"
#include "documents/save_backup.h"

namespace bq::large {

inline constexpr std::size_t max_byte_edit = 256;
inline constexpr std::uint64_t max_splice_file_size = 16'777'216;

// Overwrites bytes at `offset` with `bytes` (1 to 256, all inside the file);
// with `previous`, only when those are the bytes there now. Answers the new stamp.
std::expected<documents::FileStamp, std::string> patch_bytes(const std::string& path, std::uint64_t offset,
                                                             std::span<const std::uint8_t> bytes,
                                                             const documents::FileStamp& expected,
                                                             std::optional<std::span<const std::uint8_t>> previous,
                                                             std::optional<documents::SaveBackup> backup);

// Replaces the bytes `remove` at `offset` with `insert` (0 to 256 each, not
// both empty).
std::expected<documents::SaveResult, std::string> splice_bytes(const std::string& path, std::uint64_t offset,
                                                               std::span<const std::uint8_t> remove,
                                                               std::span<const std::uint8_t> insert,
                                                               const documents::FileStamp& expected,
                                                               std::optional<documents::SaveBackup> backup);

}  // namespace bq::large
