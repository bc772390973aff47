// Saving one edited page of a large text: the bytes before and after the page
// are streamed from the file around the new text into a temporary sibling,
// which then replaces the file. A lone CR at a seam is kept from joining an
// LF on the other side into one line break by one added CR.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "documents/documents.h"
#include "documents/encoding.h"
#include "documents/file_stamp.h"
#include "documents/safe_write.h"
#include "documents/save_backup.h"
#include "platform/file_system.h"

namespace bq::large {

// The text of one page, in its UTF-8 form.
inline constexpr std::size_t max_page_text = 2'097'152;

// Replaces the page read at `offset` with `text` in `encoding`.
std::expected<documents::SaveResult, std::string> save_text_page(const std::string& path, std::uint64_t offset,
                                                                 const documents::FileStamp& expected,
                                                                 documents::Encoding encoding, const std::string& text,
                                                                 std::optional<documents::SaveBackup> backup,
                                                                 const std::optional<std::string>& expected_hash);

// The encoded page and the seam codes, all without a byte-order mark.
struct PageSplice {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::span<const std::uint8_t> new_bytes;
  std::span<const std::uint8_t> cr;
  std::span<const std::uint8_t> lf;
  std::uint64_t bom_length = 0;
};

// The safe write of `path` with the page's bytes replaced; answers the new
// stamp and size.
std::expected<documents::SaveResult, std::string> write_page_edit(const std::string& path, const PageSplice& splice,
                                                                  const documents::FileStamp& expected,
                                                                  std::optional<documents::SaveBackup> backup);

// Whether the file holds `bytes` (at most 4) at `offset`.
std::expected<bool, std::string> bytes_match_at(const platform::File& file, std::uint64_t offset,
                                                std::span<const std::uint8_t> bytes);

}  // namespace bq::large
