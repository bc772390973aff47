// Character starts of the double-byte encodings (Shift_JIS, GBK, Big5,
// EUC-KR) in a file of any size, read as their decoders read them, bad trail
// bytes included. A byte below 0x40 (0x30 for GBK, whose decoder also takes
// four-byte sequences with digits as second and fourth byte) never continues a
// character, so decoding starts right after the nearest such byte.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "documents/encoding.h"
#include "platform/file_system.h"

namespace bq::large {

class CharacterStarts {
 public:
  // Whether `encoding` has characters of more than one byte whose later bytes
  // may look like a first byte.
  static bool applies(documents::Encoding encoding);

  CharacterStarts(const platform::File& file, std::uint64_t size, documents::Encoding encoding);

  // Whether a character begins at `position` (below the file size). Queries
  // may come in any order; a run of queries in one direction costs one pass
  // over the bytes between them.
  std::expected<bool, std::string> starts_at(std::uint64_t position);

 private:
  int byte(std::uint64_t position);  // -1 past the end or after a read error
  std::uint64_t sequence_length(std::uint64_t position);
  std::optional<std::uint64_t> known_start_before(std::uint64_t position) const;

  const platform::File* file_;
  std::uint64_t size_;
  documents::Encoding encoding_;
  int sync_below_;

  std::vector<std::uint8_t> chunk_;
  std::uint64_t chunk_start_ = 0;
  std::size_t chunk_length_ = 0;
  std::optional<std::string> error_;

  std::set<std::uint64_t> checkpoints_;      // known starts, far apart
  std::optional<std::uint64_t> last_start_;  // the last start at or before the last query
  std::uint64_t marks_start_ = 0;            // starts[i] tells position marks_start_ + i
  std::vector<bool> marks_;
};

}  // namespace bq::large
