// A whole-process driver of the search pattern, so that bench/pattern.sh
// times it the way it times grep:
//   pattern_driver count <query> <file> [ignore-case]
// reads the file in blocks of whole lines and prints the number of lines that
// hold the literal query, as `grep -c -F` (`grep -c -i -F`) does.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "search/search_pattern.h"

namespace {

int fail(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  return 1;
}

// The lines of `text` (whole lines only) that hold a match.
std::size_t count_matching_lines(std::string_view text, const bq::workspace::SearchPattern& pattern) {
  std::size_t lines = 0;
  std::size_t from = 0;
  while (auto found = pattern.find_at(text, from)) {
    ++lines;
    const void* end = std::memchr(text.data() + found->end, '\n', text.size() - found->end);
    if (end == nullptr) break;
    from = static_cast<std::size_t>(static_cast<const char*>(end) - text.data()) + 1;
  }
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || std::string_view(argv[1]) != "count" || (argc == 5 && std::string_view(argv[4]) != "ignore-case") ||
      argc > 5)
    return fail("usage: pattern_driver count QUERY FILE [ignore-case]");
  auto pattern = bq::workspace::build_search_regex(argv[2], false, argc != 5, false, false, false);
  if (!pattern) return fail(pattern.error());
  FILE* file = std::fopen(argv[3], "rb");
  if (file == nullptr) return fail(std::string("cannot open ") + argv[3]);

  constexpr std::size_t block = 256 * 1024;
  std::vector<char> buffer(block);
  std::size_t kept = 0;  // the unfinished last line of the previous block
  std::size_t lines = 0;
  while (true) {
    if (kept == buffer.size()) buffer.resize(buffer.size() * 2);
    const std::size_t read = std::fread(buffer.data() + kept, 1, buffer.size() - kept, file);
    const std::size_t filled = kept + read;
    if (read == 0) {
      lines += count_matching_lines({buffer.data(), filled}, *pattern);
      break;
    }
    const void* last_break = memrchr(buffer.data(), '\n', filled);
    const std::size_t whole = last_break ? static_cast<const char*>(last_break) - buffer.data() + 1 : 0;
    lines += count_matching_lines({buffer.data(), whole}, *pattern);
    kept = filled - whole;
    std::memmove(buffer.data(), buffer.data() + whole, kept);
  }
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return fail(std::string("cannot read ") + argv[3]);
  std::printf("%zu\n", lines);
  return 0;
}
