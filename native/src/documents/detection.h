// Whether bytes are text at all, and which encoding bytes that are not UTF-8
// and carry no byte-order mark are in.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>

#include "documents/encoding.h"
#include "platform/file_system.h"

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

inline constexpr std::size_t encoding_sample_size = 8192;

// The encoding a large file is shown in: the requested one, else its
// byte-order mark's, else what detection finds in its first 8,192 bytes;
// none when the file does not look like text. `file` is at its start; the
// position is left after the sample. Errors are system error texts.
std::expected<std::optional<Encoding>, std::string> detect_large_text_encoding(const platform::File& file,
                                                                               std::optional<Encoding> requested);

}  // namespace bq::documents
