/*
 * Rewrites the text in place in one pass; the write position never passes the read position, so no
 * unread character is lost.
 */
#include "documents/line_breaks.h"

namespace bq::documents {

std::string normalize_line_breaks(std::string text) {
  std::size_t first = text.find('\r');
  if (first == std::string::npos) return text;
  std::size_t out = first;
  for (std::size_t i = first; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r') {
      // Skipping the LF makes the pair count once.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      c = '\n';
    }
    text[out++] = c;
  }
  text.resize(out);
  return text;
}

}  // namespace bq::documents
