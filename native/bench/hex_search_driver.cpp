// A whole-process driver of the hex searches, so that the benchmark scripts
// time them the way they time grep and sed:
//   hex_search_driver find-bytes <file> <text>     the first occurrence from 0
//   hex_search_driver memmem <file> <text>          a plain memmem loop over 1 MiB reads
//   hex_search_driver find-regex <file> <regex>    the first ASCII-regex match from 0
//   hex_search_driver find-regex-back <file> <regex>
//                                                  the last ASCII-regex match before the end
//   hex_search_driver find-regex-again <file> <regex> <n>
//                                                  the same search n + 1 times in one process, as the
//                                                  running program repeats it: the offset, then a line
//                                                  with the milliseconds of the last n searches
//   hex_search_driver replace <file> <text> <with>  Replace All of the bytes, confirmed
// Each prints the offset (or "none") or the count.
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "documents/file_stamp.h"
#include "large/hex_search.h"

namespace {

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

int fail(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  return 1;
}

int plain_memmem(const char* path, std::string_view pattern) {
  const int fd = ::open(path, O_RDONLY);
  if (fd < 0) return fail("cannot open");
  constexpr std::size_t block = 1 << 20;
  std::vector<char> buffer(block + pattern.size());
  std::size_t kept = 0;
  std::uint64_t base = 0;  // file offset of buffer[0]
  while (true) {
    const ssize_t got = ::read(fd, buffer.data() + kept, block);
    if (got <= 0) break;
    const std::size_t filled = kept + static_cast<std::size_t>(got);
    if (const void* at = memmem(buffer.data(), filled, pattern.data(), pattern.size())) {
      std::printf("%llu\n", static_cast<unsigned long long>(base + (static_cast<const char*>(at) - buffer.data())));
      return 0;
    }
    kept = std::min(filled, pattern.size() - 1);
    std::memmove(buffer.data(), buffer.data() + filled - kept, kept);
    base += filled - kept;
  }
  std::printf("none\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return fail("usage: hex_search_driver find-bytes|memmem|find-regex|replace <file> <text> [with]");
  const std::string_view mode = argv[1];
  const std::string path = argv[2];
  const std::string_view text = argv[3];
  if (mode == "memmem") return plain_memmem(argv[2], text);
  auto stamp = bq::documents::stamp_path(path);
  if (!stamp) return fail(stamp.error());
  if (mode == "find-regex-again" && argc > 4) {
    const int runs = std::atoi(argv[4]);
    std::string times;
    std::optional<std::uint64_t> offset;
    for (int run = 0; run <= runs; ++run) {
      const auto start = std::chrono::steady_clock::now();
      auto found = bq::large::find_ascii_regex(path, *stamp, text, 0, false, true);
      const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
      if (!found) return fail(found.error());
      offset = *found ? std::optional((*found)->offset) : std::nullopt;
      if (run > 0) times += (times.empty() ? "" : " ") + std::to_string(took.count());
    }
    if (offset) std::printf("%llu\n", static_cast<unsigned long long>(*offset));
    else std::printf("none\n");
    std::printf("%s\n", times.c_str());
    return 0;
  }
  if (mode == "find-bytes" || mode == "find-regex" || mode == "find-regex-back") {
    std::optional<std::uint64_t> offset;
    if (mode == "find-bytes") {
      auto found = bq::large::find_bytes(path, *stamp, bytes_of(text), 0, false, true, std::nullopt);
      if (!found) return fail(found.error());
      if (*found) offset = (*found)->offset;
    } else {
      const bool back = mode == "find-regex-back";
      auto found = bq::large::find_ascii_regex(path, *stamp, text, back ? std::numeric_limits<std::uint64_t>::max() : 0,
                                               back, true);
      if (!found) return fail(found.error());
      if (*found) offset = (*found)->offset;
    }
    if (offset) std::printf("%llu\n", static_cast<unsigned long long>(*offset));
    else std::printf("none\n");
    return 0;
  }
  if (mode == "replace" && argc >= 5) {
    const bq::large::HexReplaceQuery query{bq::large::HexReplaceQuery::Bytes{{text.begin(), text.end()}}};
    auto preview =
        bq::large::replace_hex_matches(path, *stamp, query, 0, bytes_of(argv[4]), std::nullopt, std::nullopt);
    if (!preview) return fail(preview.error());
    auto done = bq::large::replace_hex_matches(path, *stamp, query, 0, bytes_of(argv[4]), preview->count, std::nullopt);
    if (!done) return fail(done.error());
    std::printf("%llu\n", static_cast<unsigned long long>(done->count));
    return 0;
  }
  return fail("unknown mode");
}
