// The one UTF-8 validator: every module checks UTF-8 here and reports a
// failure with the same texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace bq::documents {

struct Utf8Error {
  // The bytes before this index are valid UTF-8.
  std::size_t valid_up_to;
  // The length of the invalid sequence at valid_up_to (1 to 3), or none when
  // the input ends inside a sequence.
  std::optional<std::size_t> error_length;
};

// None when all the bytes are valid UTF-8.
std::optional<Utf8Error> validate_utf8(std::span<const std::uint8_t> bytes);
std::optional<Utf8Error> validate_utf8(std::string_view bytes);
inline bool is_utf8(std::string_view bytes) { return !validate_utf8(bytes); }

// The longest start of `text` of at most `max_bytes` bytes that does not end
// inside a character.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes);

// An unpaired UTF-16 surrogate in text that carries one in its UTF-8 form
// (ED A0..BF xx, as the bridge passes on what a page's string holds): its
// byte index and code point.
struct LoneSurrogate {
  std::size_t index;
  char32_t code;
};
std::optional<LoneSurrogate> find_lone_surrogate(std::string_view text);

// Replaces each maximal invalid UTF-8 sequence with U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// One validation and one copy: the bytes as text, none when not valid UTF-8.
std::optional<std::string> utf8_copy(std::span<const std::uint8_t> bytes);

// Appends the UTF-8 form of a scalar value.
inline void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    char b[2] = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    out.append(b, 2);
  } else if (c < 0x10000) {
    char b[3] = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                 static_cast<char>(0x80 | (c & 0x3F))};
    out.append(b, 3);
  } else {
    char b[4] = {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
                 static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    out.append(b, 4);
  }
}

// Writes the UTF-8 form of a scalar value at `out`; answers the byte count.
inline std::size_t put_utf8(char* out, char32_t c) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (c >> 18));
  out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

// The bytes of the sequence a lead byte of valid UTF-8 starts.
inline std::size_t utf8_sequence_length(std::uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

// Reads the scalar value at `i` of text already known to be valid UTF-8 and
// moves `i` past it.
inline char32_t next_utf8(std::string_view text, std::size_t& i) {
  auto b = static_cast<std::uint8_t>(text[i]);
  if (b < 0x80) {
    ++i;
    return b;
  }
  auto cont = [&](std::size_t k) { return static_cast<char32_t>(static_cast<std::uint8_t>(text[i + k]) & 0x3F); };
  char32_t c;
  if (b < 0xE0) {
    c = (static_cast<char32_t>(b & 0x1F) << 6) | cont(1);
    i += 2;
  } else if (b < 0xF0) {
    c = (static_cast<char32_t>(b & 0x0F) << 12) | (cont(1) << 6) | cont(2);
    i += 3;
  } else {
    c = (static_cast<char32_t>(b & 0x07) << 18) | (cont(1) << 12) | (cont(2) << 6) | cont(3);
    i += 4;
  }
  return c;
}

// ---- Stepping through text that may hold invalid sequences -------------------

struct Utf8Char {
  char32_t code = 0;
  std::size_t length = 1;
};

// The character at `at` (which must be inside the text); an invalid or cut
// sequence reads as U+FFFD of one byte.
Utf8Char decode_utf8_at(std::string_view text, std::size_t at);

// The start of the character that ends right before `at` (which must be
// above 0): a whole sequence of up to four bytes ending there, else `at - 1`.
std::size_t previous_utf8_start(std::string_view text, std::size_t at);

// ---- White space -------------------------------------------------------------

// Unicode's White_Space property: the ASCII tab to carriage return and space,
// U+0085, no-break spaces, the general-punctuation spaces, line and paragraph
// separators and the ideographic space.
bool is_white_space(char32_t c);

// `text` without the white space at its start and end. An invalid sequence is
// not white space, so trimming stops there.
std::string_view trim_white_space(std::string_view text);

// The number of UTF-16 code units of valid UTF-8 text.
inline std::size_t utf16_length(std::string_view text) {
  std::size_t units = 0;
  for (char c : text) {
    const auto b = static_cast<std::uint8_t>(c);
    units += (b & 0xC0) != 0x80;
    units += b >= 0xF0;
  }
  return units;
}

// The bytes as text, each invalid sequence becoming one U+FFFD; a tail cut
// inside a sequence becomes one U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// "invalid utf-8 sequence of {n} bytes from index {i}" or
// "incomplete utf-8 byte sequence from index {i}".
std::string utf8_error_text(const Utf8Error& error);

}  // namespace bq::documents
