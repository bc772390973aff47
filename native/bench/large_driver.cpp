// A whole-process driver of the large-text commands, so that bench/large.sh
// times them the way it times wc -l and cp:
//   large_driver index <file>       builds the line index (UTF-8); prints the number of line breaks
//   large_driver save-page <file>   saves a page of 65,000 "p" over the 64 KiB page in the
//                                   middle of the file; prints the file's new size
#include <cstdio>
#include <string>
#include <string_view>

#include "documents/file_stamp.h"
#include "large/line_index.h"
#include "large/page_edit.h"

namespace {

using bq::documents::Encoding;

int fail(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  return 1;
}

int index(const char* path) {
  auto stamp = bq::documents::stamp_path(path);
  if (!stamp) return fail(stamp.error());
  auto opened = bq::large::open_line_index(path, *stamp, Encoding::Utf8);
  if (!opened) return fail(opened.error());
  std::printf("%llu\n", static_cast<unsigned long long>(opened->index->lines - 1));
  return 0;
}

int save_page(const char* path) {
  auto stamp = bq::documents::stamp_path(path);
  if (!stamp) return fail(stamp.error());
  const std::uint64_t middle = (std::stoull(stamp->substr(0, stamp->find(':'))) / 2) & ~std::uint64_t(65535);
  auto saved = bq::large::save_text_page(path, middle, *stamp, Encoding::Utf8, std::string(65000, 'p'), std::nullopt,
                                         std::nullopt);
  if (!saved) return fail(saved.error());
  std::printf("%s\n", saved->stamp.substr(0, saved->stamp.find(':')).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view command = argc == 3 ? argv[1] : "";
  if (command == "index") return index(argv[2]);
  if (command == "save-page") return save_page(argv[2]);
  return fail("usage: large_driver index FILE | save-page FILE");
}
