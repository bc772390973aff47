// Whether bytes are text at all, and which encoding bytes that are not UTF-8
// and carry no byte-order mark are in.
#pragma once

#include <cstddef>
#include <optional>

#include "documents/encoding.h"

namespace bq::documents {

// How many bytes from the start the control-byte count looks at.
inline constexpr std::size_t binary_sample = 8192;

// A NUL byte anywhere, or more than 10% control bytes in the first 8,192.
bool looks_binary(ByteView bytes);

// Shift_JIS, EUC-KR, GBK or Big5 by scoring their decodings, else
// windows-1251 or windows-1252 by counting letters. Always names one.
Encoding detect_cjk_encoding(ByteView bytes);

// A byte-order mark decides; otherwise the fallback, with detection off.
std::optional<DecodedText> decode_text_or_fallback(ByteView bytes, Encoding fallback);

}  // namespace bq::documents
