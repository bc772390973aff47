// For a regular expression without a required text: a set of bytes one of
// which every match holds (read from the expression's syntax, erring toward
// more bytes), and a scan for the first byte of such a set at memchr-like
// speed, so that lines without any of them are never given to the engine.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace bq::workspace {

class ByteSet {
 public:
  void add(unsigned char byte) { bits_[byte >> 6] |= std::uint64_t{1} << (byte & 63); }
  void add_range(unsigned first, unsigned last) {
    for (unsigned byte = first; byte <= last; ++byte) add(static_cast<unsigned char>(byte));
  }
  void remove(unsigned char byte) { bits_[byte >> 6] &= ~(std::uint64_t{1} << (byte & 63)); }
  bool contains(unsigned char byte) const { return (bits_[byte >> 6] >> (byte & 63) & 1) != 0; }
  bool empty() const { return (bits_[0] | bits_[1] | bits_[2] | bits_[3]) == 0; }
  bool ascii() const { return (bits_[2] | bits_[3]) == 0; }
  ByteSet& operator|=(const ByteSet& other) {
    for (std::size_t i = 0; i < bits_.size(); ++i) bits_[i] |= other.bits_[i];
    return *this;
  }
  friend bool operator==(const ByteSet&, const ByteSet&) = default;

 private:
  std::array<std::uint64_t, 4> bits_{};
};

// About how many bytes in ten thousand of source code or prose fall in the set.
unsigned byte_set_share(const ByteSet& set);

// Sets whose bytes are more common than this are not worth a scan.
inline constexpr unsigned max_scanned_share = 800;

// Bytes one of which every match of the expression `query` inside one line
// holds (line breaks are never among them); none when the expression can
// match an empty text or its syntax is not understood. Letters count in both
// cases without `case_sensitive`.
std::optional<ByteSet> required_bytes(std::string_view query, bool case_sensitive);

class ByteSetScan {
 public:
  explicit ByteSetScan(const ByteSet& set);
  const ByteSet& set() const { return set_; }
  // The first offset at or after `from` whose byte is in the set, or npos.
  std::size_t find(std::string_view text, std::size_t from) const;

 private:
  ByteSet set_;
  // Nibble tables: a byte may be in the set when the bucket of its high
  // nibble meets the buckets its low nibble is marked with.
  alignas(16) std::array<unsigned char, 16> low_{};
  alignas(16) std::array<unsigned char, 16> high_{};
};

}  // namespace bq::workspace
