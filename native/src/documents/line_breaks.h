// Line breaks of search texts: CR LF and lone CR become LF.
#pragma once

#include <string>
#include <string_view>

namespace bq::documents {

inline bool has_carriage_return(std::string_view text) { return text.find('\r') != std::string_view::npos; }

// Every CR LF pair becomes LF, then every remaining CR becomes LF. A text
// without a CR comes back as it is: pass it by move and nothing is copied.
std::string normalize_line_breaks(std::string text);

}  // namespace bq::documents
