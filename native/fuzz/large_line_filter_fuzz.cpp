// Searches a random ASCII text for a random expression line by line twice:
// once as UTF-8, through the relaxed block filter, and once as Latin-1,
// where every line goes through the exact matcher. Both must answer alike,
// from every cursor and in both directions, at blocks small enough for a
// short text to cross their borders.
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "large/large_text_regex.h"
#include "platform/file_system.h"

namespace {

constexpr std::size_t max_part = 4096;

void fail(const char* what) {
  std::fprintf(stderr, "line filter fuzz: %s\n", what);
  std::abort();
}

const std::string& scratch_path() {
  static const std::string path = [] {
    const char* folder = std::getenv("TMPDIR");
    return std::string(folder && *folder ? folder : "/tmp") + "/bq-line-filter-" + std::to_string(::getpid());
  }();
  return path;
}

void write_scratch(std::string_view bytes) {
  std::FILE* out = std::fopen(scratch_path().c_str(), "wb");
  if (out == nullptr) fail("cannot write the scratch file");
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t flags = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t split = rest.find('\0');
  if (split == std::string_view::npos) return 0;
  const std::string pattern(rest.substr(0, std::min(split, max_part)));
  std::string text(rest.substr(split + 1, max_part));
  // ASCII decodes alike in both encodings; CR and LF stay line breaks.
  for (char& c : text) c = static_cast<char>(c & 0x7F);
  write_scratch(text);
  auto file = bq::platform::open_for_reading(scratch_path());
  if (!file) fail("cannot open the scratch file");
  const bq::large::LineBlocks block_sizes[] = {{}, {7, 7, 7}, {16, 64, 64}, {64, 4096, 4096}};
  const bq::large::LineBlocks& blocks = block_sizes[(flags >> 1) & 3];

  bq::large::FindRegex query{pattern, "", bq::documents::Encoding::Utf8, 0, false, false, (flags & 1) == 0, false};
  const std::size_t step = 1 + (flags >> 4);
  for (std::uint64_t cursor = 0; cursor <= text.size() + 1; cursor += step) {
    for (int direction = 0; direction < 4; ++direction) {
      query.cursor = cursor;
      query.backwards = direction & 1;
      query.inclusive = direction & 2;
      query.encoding = bq::documents::Encoding::Utf8;
      auto filtered =
          bq::large::find_regex_in_large_text(*file, text.size(), 0, query, bq::large::LineSearch::Filtered, blocks);
      query.encoding = bq::documents::Encoding::Latin1;
      auto exact =
          bq::large::find_regex_in_large_text(*file, text.size(), 0, query, bq::large::LineSearch::Filtered, blocks);
      if (filtered.has_value() != exact.has_value()) fail("one search failed and the other did not");
      if (!filtered) {
        ::unlink(scratch_path().c_str());
        return 0;  // a pattern that does not compile fails both alike
      }
      if (*filtered != *exact) fail("the block filter and the line search disagree");
    }
  }
  ::unlink(scratch_path().c_str());
  return 0;
}
