// Random mimeapps.list texts: adding and removing the editor's entry never
// crashes, a second identical edit changes nothing, and after the edit the
// added types list the entry.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "app/associations.h"

namespace {

void fail(const char* what) {
  std::fprintf(stderr, "mimeapps fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::set<std::string> add{"text/plain", "text/markdown"};
  const std::set<std::string> remove{"text/x-log"};
  std::string once = bq::app::edit_mimeapps(text, bq::app::desktop_entry_id, add, remove);
  std::string twice = bq::app::edit_mimeapps(once, bq::app::desktop_entry_id, add, remove);
  if (once != twice) fail("a repeated edit changed the text");
  std::string dropped = bq::app::edit_mimeapps(once, bq::app::desktop_entry_id, {}, add);
  std::string readded = bq::app::edit_mimeapps(dropped, bq::app::desktop_entry_id, add, remove);
  if (readded.find("text/plain=") == std::string::npos) fail("an added type is not listed");
  return 0;
}
