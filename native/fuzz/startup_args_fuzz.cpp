// Random command lines (arguments separated by NUL bytes) against a small
// working folder: the grammar never crashes, and every record it gives is
// text that a later argument could not have turned into something else.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/startup_args.h"
#include "documents/paths.h"

namespace {

constexpr std::size_t max_arguments = 64;

std::string working_folder;

void remove_folder() {
  std::error_code ignored;
  std::filesystem::remove_all(working_folder, ignored);
}

// a.txt, B.Txt, notes.txt, dir/, and a list file naming them.
void make_folder() {
  char pattern[] = "/tmp/bq-fuzz-startup-XXXXXX";
  working_folder = ::mkdtemp(pattern);
  std::filesystem::create_directory(working_folder + "/dir");
  for (const char* name : {"a.txt", "B.Txt", "notes.txt", "dir/x.log"})
    std::ofstream(working_folder + "/" + name) << "x\n";
  std::ofstream(working_folder + "/list.lst") << "a.txt\n\"notes.txt\"\n dir \n*.txt\n";
  std::atexit(remove_folder);
}

void fail(const char* what) {
  std::fprintf(stderr, "startup args fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (working_folder.empty()) make_folder();
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> arguments{"brightquill"};
  while (!rest.empty() && arguments.size() <= max_arguments) {
    auto end = rest.find('\0');
    arguments.emplace_back(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  for (const auto& record : bq::app::parse_startup_arguments(arguments, working_folder)) {
    if (!bq::documents::is_valid_unicode(record.path)) fail("a record's path is not text");
    if (record.find && !bq::documents::is_valid_unicode(*record.find)) fail("a find text is not text");
    if (record.line && *record.line == 0) fail("line 0");
    if (record.column && *record.column == 0) fail("column 0");
    if (record.hash && *record.hash != "md5" && *record.hash != "crc32" && *record.hash != "sha1" &&
        *record.hash != "sha256") {
      fail("unknown checksum");
    }
  }
  return 0;
}
