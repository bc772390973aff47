// decode_text with every request and detection on and off; what decodes in a
// one-to-one encoding must encode back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "documents/detection.h"
#include "documents/encoding.h"
#include "documents/utf8.h"

using bq::documents::ByteView;
using bq::documents::Encoding;

namespace {

bool one_to_one(Encoding e) {
  switch (e) {
    case Encoding::Utf8:
    case Encoding::Utf8Bom:
    case Encoding::Utf16Le:
    case Encoding::Utf16Be:
    case Encoding::Utf32Le:
    case Encoding::Utf32Be:
    case Encoding::Windows1252:
    case Encoding::Latin1:
    case Encoding::Ibm037:
    case Encoding::Ibm437:
    case Encoding::Utf16LeNoBom:
    case Encoding::Utf16BeNoBom:
    case Encoding::Windows1251: return true;
    default: return false;
  }
}

void check(ByteView bytes, std::optional<Encoding> requested, bool detect) {
  auto decoded = bq::documents::decode_text(bytes, requested, detect);
  if (!decoded) return;
  if (!bq::documents::is_utf8(decoded->text)) std::abort();
  auto encoded = bq::documents::encode_text(decoded->text, decoded->encoding);
  if (!one_to_one(decoded->encoding)) {
    // A converter may decode what it cannot write (private-use and four-byte
    // forms); what it writes must decode back to the same text.
    if (!encoded) return;
    auto again = bq::documents::decode_with_encoding(*encoded, decoded->encoding, false);
    if (!again || again->text != decoded->text) std::abort();
    return;
  }
  // Every character of a one-to-one decode exists in its encoding.
  if (!encoded) std::abort();
  // The mark: the decode skipped the input's own, encode_text wrote its own.
  std::size_t skipped = 0;
  if (!requested || static_cast<int>(*requested) < static_cast<int>(Encoding::Windows1252)) {
    auto bom = bq::documents::sniff_bom(bytes);
    if (bom) skipped = decoded->encoding == Encoding::Utf16Le && bom->encoding == Encoding::Utf32Le ? 2 : bom->length;
  }
  std::size_t written = bq::documents::bom_length(decoded->encoding);
  if (encoded->size() - written != bytes.size() - skipped) std::abort();
  for (std::size_t i = 0; i < bytes.size() - skipped; ++i) {
    if ((*encoded)[written + i] != bytes[skipped + i]) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteView bytes(data, size);
  for (bool detect : {false, true}) {
    check(bytes, std::nullopt, detect);
    for (int e = 0; e < 17; ++e) check(bytes, static_cast<Encoding>(e), detect);
  }
  bq::documents::decode_text_or_fallback(bytes, Encoding::ShiftJis);
  bq::documents::looks_binary(bytes);
  auto error = bq::documents::validate_utf8(bytes);
  if (error && error->valid_up_to > size) std::abort();
  return 0;
}
