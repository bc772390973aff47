// An output sink that collects the new content in a string.
#pragma once

#include <unistd.h>
#include <string>

#include "large/output_sink.h"

namespace bq::large::test_support {

// Gathers everything written or copied to it in one string, in call order, so a test can compare
// the whole output.
class StringSink final : public OutputSink {
 public:
  std::expected<void, std::string> write(std::span<const std::uint8_t> bytes) override {
    out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return {};
  }
  std::expected<void, std::string> copy(const platform::File& from, std::uint64_t offset,
                                        std::uint64_t count) override {
    std::string bytes(count, '\0');
    // One read has to deliver the whole range; a range running past the file's end fails and
    // leaves out unchanged.
    if (::pread(from.fd(), bytes.data(), count, static_cast<off_t>(offset)) != static_cast<ssize_t>(count)) {
      return std::unexpected("short read");
    }
    out.append(bytes);
    return {};
  }
  std::string out;
};

}  // namespace bq::large::test_support
