// A whole-process driver of the document commands, so that the benchmark
// scripts time them the way they time openssl, cp and sync:
//   documents_driver open <file>                 open_file; prints the SHA-256 and the text's length
//   documents_driver hash <algorithms> <file>    compute_hashes of md5, crc32, sha1, sha256 or a
//                                                comma-separated list; prints "<algorithm> <digest>" lines
//   documents_driver write <source> <target>     reads the source and writes it over the target
//                                                with the safe write; prints the size written
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "documents/checksum.h"
#include "documents/documents.h"
#include "documents/safe_write.h"

namespace {

using bq::documents::Algorithm;

int fail(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  return 1;
}

std::optional<Algorithm> algorithm_named(std::string_view name) {
  for (Algorithm algorithm : bq::documents::all_algorithms)
    if (bq::documents::algorithm_name(algorithm) == name) return algorithm;
  return std::nullopt;
}

int open(const char* path) {
  auto opened = bq::documents::open_file(path, std::nullopt);
  if (!opened) return fail(opened.error());
  if (!opened->text || !opened->content_hash) return fail("open_file answered no text");
  std::printf("%s %zu\n", opened->content_hash->c_str(), opened->text->size());
  return 0;
}

int hash(std::string_view names, const char* path) {
  std::vector<Algorithm> algorithms;
  while (!names.empty()) {
    auto comma = names.find(',');
    auto algorithm = algorithm_named(names.substr(0, comma));
    if (!algorithm) return fail("unknown algorithm in " + std::string(names));
    algorithms.push_back(*algorithm);
    names = comma == std::string_view::npos ? std::string_view() : names.substr(comma + 1);
  }
  auto digests = bq::documents::hash_file(path, algorithms);
  if (!digests) return fail(digests.error());
  for (const auto& digest : *digests)
    std::printf("%s %s\n", std::string(bq::documents::algorithm_name(digest.algorithm)).c_str(), digest.value.c_str());
  return 0;
}

int write(const char* source, const char* target) {
  std::ifstream in(source, std::ios::binary | std::ios::ate);
  std::vector<unsigned char> content(in ? static_cast<std::size_t>(in.tellg()) : 0);
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(content.data()), static_cast<std::streamsize>(content.size())))
    return fail(std::string("cannot read ") + source);
  auto stamp = bq::documents::write_file_guarded(target, content, std::nullopt, std::nullopt);
  if (!stamp) return fail(stamp.error());
  std::printf("%zu\n", content.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view command = argc > 1 ? argv[1] : "";
  if (command == "open" && argc == 3) return open(argv[2]);
  if (command == "hash" && argc == 4) return hash(argv[2], argv[3]);
  if (command == "write" && argc == 4) return write(argv[2], argv[3]);
  return fail("usage: documents_driver open FILE | hash ALGORITHMS FILE | write SOURCE TARGET");
}
