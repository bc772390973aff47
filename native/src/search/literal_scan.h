// Finds the first place where any of a few required texts starts, at
// memchr-like speed: each text is looked for by its rarest pair of adjacent
// bytes, sixteen positions at a time, and a hit is then compared in full.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "search/search_pattern.h"

namespace bq::workspace {

// ASCII required texts as UTF-16 code units in the byte order asked for: the
// texts of a UTF-16 file's bytes that its decoded text would hold them in.
RequiredLiterals utf16_literals(const RequiredLiterals& ascii, bool little_endian);

class LiteralScan {
 public:
  explicit LiteralScan(const RequiredLiterals& literals);

  bool empty() const { return needles_.empty(); }
  // Every text is plain ASCII, so it is found in a single-byte encoding's
  // bytes exactly where it is found in their decoded text.
  bool ascii() const;
  // The first offset at or after `from` where one of the texts starts, or npos.
  std::size_t find(std::string_view text, std::size_t from) const;
  // The length of the longest text.
  std::size_t longest() const;

 private:
  struct Needle {
    std::string text;      // lower-case when folding
    std::size_t pair = 0;  // offset of the pair of bytes looked for
    unsigned char first = 0, second = 0;
    bool fold_first = false, fold_second = false;  // compared with bit 0x20 set
  };
  bool equal_at(const Needle& needle, const char* at) const;
  std::size_t find_slow(std::string_view text, std::size_t from, std::size_t to) const;
  std::size_t find_wide(std::string_view text, std::size_t& at) const;
  std::size_t first_of_hits(std::string_view text, std::size_t at, unsigned hits) const;

  std::vector<Needle> needles_;
  std::size_t longest_pair_end_ = 0;  // the largest pair offset + 2
  bool fold_ = false;
};

}  // namespace bq::workspace
