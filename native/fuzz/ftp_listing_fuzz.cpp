// FTP folder listings (MLSD or LIST, as the first byte says) from any server
// bytes, arriving in pieces, and the MLST facts of the same bytes. Checked:
// every entry has a name without a line break, no "." or "..", no size for a
// folder, and never more entries than the limit.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "remote/ftp_files.h"

namespace {

void check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "ftp listing fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool mlsd = data[0] & 1;
  const std::size_t piece = 1 + data[0] / 2 * 37;
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  bq::remote::ListingReader reader(mlsd);
  bool read = true;
  for (std::size_t at = 0; read && at < input.size(); at += piece) read = reader.take(input.substr(at, piece));
  if (read) read = reader.finish();
  check(read || !reader.error().empty(), "a failure without a reason");
  check(reader.entries().size() <= bq::remote::ListingLimits().entries, "more entries than the limit");
  for (const auto& entry : reader.entries()) {
    check(!entry.name.empty(), "an entry without a name");
    check(entry.name.find('\n') == std::string::npos, "a line break in a name");
    check(entry.name != "." && entry.name != "..", "a dot entry");
    check(!entry.folder || !entry.size, "a folder with a size");
  }
  (void)bq::remote::parse_listing_line(input, !mlsd);
  (void)bq::remote::mlst_facts(std::string(input));
  return 0;
}
