#include "search/byte_set_scan.h"

#include <algorithm>
#include <cctype>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace bq::workspace {
namespace {

// ---- How common bytes are --------------------------------------------------

unsigned byte_weight(unsigned char c) {
  static constexpr std::string_view letters = "etaoinsrlcdhupmfgybwvkxjqz";
  static constexpr unsigned letter_weights[] = {600, 450, 400, 380, 380, 380, 340, 330, 240, 220, 220, 180, 160,
                                                150, 140, 120, 100, 80,  80,  60,  60,  40,  30,  10,  10,  10};
  if (c == ' ') return 1500;
  if (c >= 'a' && c <= 'z') return letter_weights[letters.find(static_cast<char>(c))];
  if (c >= 'A' && c <= 'Z') return 40;
  if (c >= '0' && c <= '9') return c <= '1' ? 40 : 20;
  switch (c) {
    case '\n': return 250;
    case '\t': return 100;
    case '_':
    case '(':
    case ')': return 100;
    case '.':
    case ',': return 80;
    case ';': return 60;
    case '=':
    case '/': return 50;
    case '*':
    case '-': return 40;
    case '"':
    case ':': return 30;
    default: break;
  }
  if (c >= 0x21 && c < 0x7F) return 15;
  return c >= 0x80 ? 1 : 0;
}

// ---- Reading the expression --------------------------------------------------

ByteSet all_bytes() {
  ByteSet out;
  out.add_range(0, 255);
  return out;
}

void add_high(ByteSet& set) { set.add_range(0x80, 0xFF); }

// What the Unicode forms of \d, \s and \w hold: their ASCII members and any
// byte of a longer character.
ByteSet perl_class(char kind) {
  ByteSet out;
  switch (kind) {
    case 'd': out.add_range('0', '9'); break;
    case 's':
      out.add_range('\t', '\r');
      out.add(' ');
      break;
    case 'w':
      out.add_range('0', '9');
      out.add_range('A', 'Z');
      out.add_range('a', 'z');
      out.add('_');
      break;
    default: return all_bytes();  // \D, \S, \W
  }
  add_high(out);
  return out;
}

// The other cases of the set's letters: ASCII partners, and the first bytes
// of the Kelvin sign and the long s; a longer character may fold to any
// ASCII letter.
void fold(ByteSet& set) {
  ByteSet added;
  for (unsigned c = 'A'; c <= 'Z'; ++c) {
    if (set.contains(static_cast<unsigned char>(c)) || set.contains(static_cast<unsigned char>(c | 0x20))) {
      added.add(static_cast<unsigned char>(c));
      added.add(static_cast<unsigned char>(c | 0x20));
      if (c == 'K') added.add(0xE2);  // U+212A
      if (c == 'S') added.add(0xC5);  // U+017F
    }
  }
  // A longer character of the expression gives every byte from 0x80 on; the
  // two first bytes added here alone do not.
  for (unsigned c = 0x80; c <= 0xFF; ++c) {
    if (c != 0xE2 && c != 0xC5 && set.contains(static_cast<unsigned char>(c))) {
      added.add_range('A', 'Z');
      added.add_range('a', 'z');
      add_high(added);
      break;
    }
  }
  set |= added;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A recursive reading of the expression's syntax that gives up (`failed`) on
// anything it does not know, so that what it answers always holds.
class Reader {
 public:
  Reader(std::string_view query, bool fold_case) : q_(query), fold_(fold_case) {}

  std::optional<ByteSet> whole() {
    auto out = alternation();
    if (failed_ || at_ != q_.size()) return std::nullopt;
    return out;
  }
  bool folds() const { return fold_; }

 private:
  // An element of a concatenation: the bytes one of which each of its
  // matches holds, none when it may match the empty text.
  struct Element {
    std::optional<ByteSet> bytes;
  };

  bool more() const { return at_ < q_.size(); }
  char peek() const { return q_[at_]; }
  void fail() {
    failed_ = true;
    at_ = q_.size();
  }

  std::optional<ByteSet> alternation() {
    std::optional<ByteSet> out = concatenation();
    bool all = out.has_value();
    while (!failed_ && more() && peek() == '|') {
      ++at_;
      auto branch = concatenation();
      if (!branch) all = false;
      if (all) *out |= *branch;
    }
    if (!all) return std::nullopt;
    return out;
  }

  std::optional<ByteSet> concatenation() {
    std::optional<ByteSet> best;
    unsigned best_share = 0;
    while (!failed_ && more() && peek() != '|' && peek() != ')') {
      Element element = atom();
      if (failed_) break;
      if (!quantifier()) element.bytes.reset();
      if (element.bytes) {
        ByteSet bytes = *element.bytes;
        if (fold_) fold(bytes);
        const unsigned share = byte_set_share(bytes);
        if (!best || share < best_share) {
          best = bytes;
          best_share = share;
        }
      }
    }
    return best;
  }

  // Reads a quantifier after an atom, if any: false when it lets the atom
  // match nothing.
  bool quantifier() {
    if (!more()) return true;
    bool required = true;
    switch (peek()) {
      case '*':
      case '?': required = false; [[fallthrough]];
      case '+': ++at_; break;
      case '{': {
        // Only the plain forms {n}, {n,} and {n,m}; anything else is not read.
        std::size_t i = at_ + 1;
        const std::size_t digits = i;
        while (i < q_.size() && q_[i] >= '0' && q_[i] <= '9') ++i;
        if (i == digits || i >= q_.size()) {
          fail();
          return false;
        }
        required = q_.substr(digits, i - digits).find_first_not_of('0') != std::string_view::npos;
        if (q_[i] == ',') {
          ++i;
          while (i < q_.size() && q_[i] >= '0' && q_[i] <= '9') ++i;
        }
        if (i >= q_.size() || q_[i] != '}') {
          fail();
          return false;
        }
        at_ = i + 1;
        break;
      }
      default: return true;
    }
    if (more() && peek() == '?') ++at_;  // lazy
    if (more() && (peek() == '*' || peek() == '+' || peek() == '?' || peek() == '{')) fail();
    return required;
  }

  // One character of the text, a literal: its first byte, or any byte of a
  // longer character.
  ByteSet character(unsigned code) {
    ByteSet out;
    if (code < 0x80) {
      out.add(static_cast<unsigned char>(code));
    } else {
      add_high(out);
    }
    return out;
  }

  // After a backslash outside a class; `in_class` for one inside. `code` is
  // the code point of an escape that stands for one character.
  std::optional<ByteSet> escape(bool in_class, std::optional<unsigned>& code) {
    code.reset();
    if (!more()) {
      fail();
      return std::nullopt;
    }
    const char c = q_[at_++];
    switch (c) {
      case 'b':
      case 'B':
      case 'A':
      case 'z':
        if (in_class) break;
        return std::nullopt;  // looks at no character
      case 'd':
      case 's':
      case 'w':
      case 'D':
      case 'S':
      case 'W': return perl_class(c);
      case 'p':
      case 'P':
        if (more() && peek() == '{') {
          const std::size_t close = q_.find('}', at_);
          if (close == std::string_view::npos) break;
          at_ = close + 1;
        } else if (more()) {
          ++at_;
        }
        return all_bytes();
      case 'C': return all_bytes();
      case 'a': code = 7; break;
      case 'f': code = 12; break;
      case 't': code = 9; break;
      case 'n': code = 10; break;
      case 'r': code = 13; break;
      case 'v': code = 11; break;
      case 'x': {
        unsigned value = 0;
        if (more() && peek() == '{') {
          const std::size_t close = q_.find('}', at_);
          if (close == std::string_view::npos || close == at_ + 1) break;
          for (std::size_t i = at_ + 1; i < close; ++i) {
            const int digit = hex_value(q_[i]);
            if (digit < 0 || value > 0x10FFFF) {
              fail();
              return std::nullopt;
            }
            value = value * 16 + static_cast<unsigned>(digit);
          }
          at_ = close + 1;
        } else {
          if (at_ + 2 > q_.size() || hex_value(q_[at_]) < 0 || hex_value(q_[at_ + 1]) < 0) break;
          value = static_cast<unsigned>(hex_value(q_[at_]) * 16 + hex_value(q_[at_ + 1]));
          at_ += 2;
        }
        code = value;
        break;
      }
      default:
        // Punctuation stands for itself.
        if (static_cast<unsigned char>(c) < 0x80 && !std::isalnum(static_cast<unsigned char>(c))) {
          code = static_cast<unsigned char>(c);
        }
        break;
    }
    if (code) return character(*code);
    fail();
    return std::nullopt;
  }

  // One character of a class, with `code` its code point when it is one.
  std::optional<ByteSet> class_member(std::optional<unsigned>& code) {
    code.reset();
    const char c = q_[at_];
    if (c == '\\') {
      ++at_;
      return escape(true, code);
    }
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      ++at_;
      code = byte;
      return character(byte);
    }
    // A longer character: step over its bytes.
    ++at_;
    while (more() && (static_cast<unsigned char>(peek()) & 0xC0) == 0x80) ++at_;
    code = 0x80;
    return character(0x80);
  }

  std::optional<ByteSet> char_class() {
    ByteSet members;
    bool negated = false;
    if (more() && peek() == '^') {
      negated = true;
      ++at_;
    }
    bool first = true;
    for (;;) {
      if (!more()) {
        fail();
        return std::nullopt;
      }
      if (peek() == ']' && !first) {
        ++at_;
        break;
      }
      first = false;
      if (q_.substr(at_, 2) == "[:") {
        const std::size_t close = q_.find(":]", at_ + 2);
        if (close == std::string_view::npos) {
          fail();
          return std::nullopt;
        }
        if (q_[at_ + 2] == '^') return skip_class(all_bytes());
        members.add_range(0, 0x7F);
        at_ = close + 2;
        continue;
      }
      std::optional<unsigned> low;
      auto bytes = class_member(low);
      if (failed_) return std::nullopt;
      if (low && more() && peek() == '-' && at_ + 1 < q_.size() && q_[at_ + 1] != ']') {
        ++at_;
        std::optional<unsigned> high;
        class_member(high);
        if (failed_) return std::nullopt;
        if (!high) {
          fail();
          return std::nullopt;
        }
        const unsigned from = *low;
        const unsigned to = *high;
        if (from < 0x80) members.add_range(from, std::min(to, 0x7Fu));
        if (to >= 0x80) add_high(members);
        continue;
      }
      members |= *bytes;
    }
    if (!negated) return members;
    // Any character the class leaves out: erring toward more, the ASCII bytes
    // it does not name (before folding) and every longer character.
    ByteSet out;
    for (unsigned b = 0; b < 0x80; ++b) {
      if (!members.contains(static_cast<unsigned char>(b))) out.add(static_cast<unsigned char>(b));
    }
    add_high(out);
    return out;
  }

  // Steps to the end of a class whose members no longer matter.
  std::optional<ByteSet> skip_class(ByteSet answer) {
    for (bool first = true; more(); first = false) {
      const char c = q_[at_++];
      if (c == '\\') {
        ++at_;
      } else if (c == '[' && more() && peek() == ':') {
        const std::size_t close = q_.find(":]", at_);
        if (close == std::string_view::npos) break;
        at_ = close + 2;
      } else if (c == ']' && !first) {
        return answer;
      }
    }
    fail();
    return std::nullopt;
  }

  Element group() {
    // After "(". Deep nesting is not read, to keep the stack small.
    if (++depth_ > max_depth) {
      fail();
      return {};
    }
    if (more() && peek() == '?') {
      ++at_;
      if (more() && peek() == ':') {
        ++at_;
      } else if (more() && (peek() == 'P' || peek() == '<')) {
        if (peek() == 'P') ++at_;
        if (!more() || peek() != '<') {
          fail();
          return {};
        }
        const std::size_t close = q_.find('>', at_);
        if (close == std::string_view::npos) {
          fail();
          return {};
        }
        at_ = close + 1;
      } else {
        // Flags, for the rest of the group or of the expression.
        bool negative = false;
        while (more() && peek() != ':' && peek() != ')') {
          const char flag = q_[at_++];
          if (flag == '-') {
            negative = true;
          } else if (flag == 'i') {
            if (!negative) fold_ = true;
          } else if (flag != 'm' && flag != 's' && flag != 'U') {
            fail();
            return {};
          }
        }
        if (!more()) {
          fail();
          return {};
        }
        if (q_[at_++] == ')') {
          // A repeat after flags applies to what came before them: not read.
          if (more() && (peek() == '*' || peek() == '+' || peek() == '?' || peek() == '{')) fail();
          --depth_;
          return {};
        }
      }
    }
    Element out{alternation()};
    if (failed_ || !more() || peek() != ')') {
      fail();
      return {};
    }
    ++at_;
    --depth_;
    return out;
  }

  Element atom() {
    const char c = q_[at_++];
    switch (c) {
      case '(': return group();
      case '[': return {char_class()};
      case '.': return {all_bytes()};
      case '^':
      case '$': return {};
      case '\\': {
        std::optional<unsigned> code;
        return {escape(false, code)};
      }
      case '*':
      case '+':
      case '?':
      case '{':
      case ')':
      case '|': fail(); return {};
      default: break;
    }
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) {
      while (more() && (static_cast<unsigned char>(peek()) & 0xC0) == 0x80) ++at_;
    }
    return {character(byte)};
  }

  static constexpr int max_depth = 64;
  std::string_view q_;
  std::size_t at_ = 0;
  int depth_ = 0;
  bool fold_;
  bool failed_ = false;
};

}  // namespace

unsigned byte_set_share(const ByteSet& set) {
  unsigned out = 0;
  for (unsigned b = 0; b < 256; ++b) {
    if (set.contains(static_cast<unsigned char>(b))) out += byte_weight(static_cast<unsigned char>(b));
  }
  return out;
}

std::optional<ByteSet> required_bytes(std::string_view query, bool case_sensitive) {
  Reader reader(query, !case_sensitive);
  auto bytes = reader.whole();
  // A flag met late may fold letters met before it.
  if (!bytes) return std::nullopt;
  if (reader.folds()) fold(*bytes);
  // A match inside a line holds no line break.
  bytes->remove('\n');
  bytes->remove('\r');
  if (bytes->empty()) return std::nullopt;
  return bytes;
}

// ---- The scan ---------------------------------------------------------------

ByteSetScan::ByteSetScan(const ByteSet& set) : set_(set) {
  // Low-nibble rows of each high nibble, in at most eight buckets; past
  // eight, rows share the last bucket (more hits, checked against the set).
  std::array<std::uint16_t, 16> rows{};
  for (unsigned b = 0; b < 256; ++b) {
    if (set.contains(static_cast<unsigned char>(b))) rows[b >> 4] |= static_cast<std::uint16_t>(1u << (b & 15));
  }
  std::array<std::uint16_t, 8> buckets{};
  std::size_t used = 0;
  for (unsigned h = 0; h < 16; ++h) {
    if (rows[h] == 0) continue;
    std::size_t bucket = 0;
    while (bucket < used && buckets[bucket] != rows[h]) ++bucket;
    if (bucket == used) {
      if (used < buckets.size()) {
        ++used;
      } else {
        bucket = buckets.size() - 1;
      }
    }
    buckets[bucket] |= rows[h];
    high_[h] = static_cast<unsigned char>(1u << bucket);
  }
  for (std::size_t bucket = 0; bucket < used; ++bucket) {
    for (unsigned l = 0; l < 16; ++l) {
      if ((buckets[bucket] >> l & 1) != 0) low_[l] |= static_cast<unsigned char>(1u << bucket);
    }
  }
}

namespace {

#if defined(__x86_64__)
// Thirty-two bytes a step: the nibble tables mark the bytes that may be in
// the set; each mark is then checked against the set itself.
__attribute__((target("avx2"))) std::size_t find_wide(const ByteSet& set, const unsigned char* low,
                                                      const unsigned char* high, std::string_view text,
                                                      std::size_t& at) {
  const __m256i low_table = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(low)));
  const __m256i high_table = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(high)));
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i zero = _mm256_setzero_si256();
  const char* const base = text.data();
  auto marks = [&](const char* p) __attribute__((target("avx2"))) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i lo = _mm256_shuffle_epi8(low_table, _mm256_and_si256(v, nibble));
    const __m256i hi = _mm256_shuffle_epi8(high_table, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble));
    return _mm256_cmpeq_epi8(_mm256_and_si256(lo, hi), zero);  // set where no mark
  };
  while (at + 64 <= text.size()) {
    const __m256i a = marks(base + at);
    const __m256i b = marks(base + at + 32);
    const std::uint64_t none = static_cast<std::uint32_t>(_mm256_movemask_epi8(a)) |
                               static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(b))) << 32;
    std::uint64_t hits = ~none;
    while (hits != 0) {
      const std::size_t found = at + static_cast<std::size_t>(__builtin_ctzll(hits));
      if (set.contains(static_cast<unsigned char>(base[found]))) return found;
      hits &= hits - 1;
    }
    at += 64;
  }
  return std::string_view::npos;
}
#endif

}  // namespace

std::size_t ByteSetScan::find(std::string_view text, std::size_t from) const {
  if (from >= text.size()) return std::string_view::npos;
  std::size_t at = from;
#if defined(__x86_64__)
  static const bool wide = __builtin_cpu_supports("avx2");
  if (wide) {
    if (const std::size_t found = find_wide(set_, low_.data(), high_.data(), text, at);
        found != std::string_view::npos) {
      return found;
    }
  }
#endif
  for (; at < text.size(); ++at) {
    if (set_.contains(static_cast<unsigned char>(text[at]))) return at;
  }
  return std::string_view::npos;
}

}  // namespace bq::workspace
