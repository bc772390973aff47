// The hex text encoder. Input: an encoding number, then the text. Checked:
// - the bytes are the text's encoding without its byte-order mark, or the
//   encoder's own error, or the length text past 1024 input or 256 output bytes;
// - the bytes decode back to the text (for the converter encodings, to a
//   text that encodes to the same bytes);
// - the search form refuses only the empty text and agrees otherwise;
// - a single-byte encoding's preview of the bytes is the text again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "documents/encoding.h"
#include "documents/hex_text.h"

namespace {

using bq::documents::Bytes;
using bq::documents::Encoding;

constexpr std::string_view too_long = "Enter text that encodes to at most 256 bytes.";

void fail(const char* what, std::string_view detail = {}) {
  std::fprintf(stderr, "hex text fuzz: %s [%.*s]\n", what, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

bool single_byte(Encoding e) {
  return e == Encoding::Windows1252 || e == Encoding::Latin1 || e == Encoding::Ibm037 || e == Encoding::Ibm437 ||
         e == Encoding::Windows1251;
}

bool converted(Encoding e) {
  return e == Encoding::ShiftJis || e == Encoding::Gbk || e == Encoding::Big5 || e == Encoding::EucKr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto encoding = static_cast<Encoding>(data[0] % bq::documents::encoding_count);
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  auto bytes = bq::documents::encode_hex_text(text, encoding);
  auto search = bq::documents::encode_hex_search_bytes(text, encoding);
  if (text.empty()) {
    if (search) fail("an empty search text was accepted");
  } else if (search != bytes) {
    fail("the search form and the replacement form differ", text);
  }

  if (text.size() > bq::documents::hex_text_max_input) {
    if (bytes || bytes.error() != too_long) fail("a text over 1024 bytes was not refused by its length");
    return 0;
  }
  auto whole = bq::documents::encode_text(text, encoding);
  if (!whole) {
    if (bytes || bytes.error() != whole.error()) fail("an unencodable text gave another answer", text);
    return 0;
  }
  Bytes expected(whole->begin() + static_cast<std::ptrdiff_t>(bq::documents::bom_length(encoding)), whole->end());
  if (expected.size() > bq::documents::hex_text_max_bytes) {
    if (bytes || bytes.error() != too_long) fail("bytes over 256 were not refused by their length", text);
    return 0;
  }
  if (!bytes) fail("an encodable text was refused", bytes.error());
  if (*bytes != expected) fail("the bytes are not the text's encoding without its mark", text);

  auto decoded = bq::documents::decode_with_encoding(*bytes, encoding, false);
  if (!decoded) fail("the bytes do not decode", text);
  if (converted(encoding)) {
    // Converters write some characters in a close form ("¥" as Shift-JIS 0x5C,
    // which reads "\"); what they read back must give the same bytes.
    auto again = bq::documents::encode_hex_text(decoded->text, encoding);
    if (!again || *again != *bytes) fail("the decoded bytes do not encode back to themselves", text);
  } else if (decoded->text != text) {
    fail("the bytes do not decode back to the text", text);
  }
  if (single_byte(encoding)) {
    auto preview = bq::documents::preview_code_page(*bytes, encoding);
    if (!preview || *preview != text) fail("the preview is not the text", text);
  }
  return 0;
}
