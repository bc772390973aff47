// The release-notes page: any valid UTF-8 page gives notes whose versions
// parse and whose items are non-empty texts without outer or doubled spaces.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "documents/utf8.h"
#include "updates/release_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view page(reinterpret_cast<const char*>(data), size);
  if (!bq::documents::is_utf8(page)) return 0;
  for (const auto& note : bq::updates::parse_release_notes(page)) {
    if (!bq::updates::parse_version(note.version)) std::abort();
    for (const auto& item : note.items) {
      if (item.empty() || item.front() == ' ' || item.back() == ' ' || item.find("  ") != std::string::npos) {
        std::fprintf(stderr, "item with stray spaces: [%s]\n", item.c_str());
        std::abort();
      }
    }
  }
  (void)bq::updates::clean_release_text(page);
  (void)bq::updates::parse_version(page);
  return 0;
}
