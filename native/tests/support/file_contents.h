// Whole-file contents for test set-up and checks.
#pragma once

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace bq::testing {

// Creates or empties the file and writes `bytes`; with `mode`, sets its
// permission bits too. Throws when it cannot.
inline void write_file(const std::string& path, std::string_view bytes, std::optional<unsigned> mode = std::nullopt) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
  }
  if (mode && ::chmod(path.c_str(), static_cast<mode_t>(*mode)) != 0) {
    throw std::runtime_error("cannot set the mode of " + path);
  }
}

// The whole file; empty when it cannot be read.
inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace bq::testing
