// Where the Replace All matchers put the new content: a sink that discards
// everything for a preview, or the safe writer's content for a rewrite.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "documents/safe_write.h"
#include "platform/file_system.h"

namespace bq::large {

class OutputSink {
 public:
  virtual ~OutputSink() = default;
  virtual std::expected<void, std::string> write(std::span<const std::uint8_t> bytes) = 0;
  // Exactly `count` bytes of `file` from `offset`; a file that ends sooner
  // changed on disk.
  virtual std::expected<void, std::string> copy(const platform::File& file, std::uint64_t offset,
                                                std::uint64_t count) = 0;
};

class DiscardSink final : public OutputSink {
 public:
  std::expected<void, std::string> write(std::span<const std::uint8_t>) override { return {}; }
  std::expected<void, std::string> copy(const platform::File&, std::uint64_t, std::uint64_t) override { return {}; }
};

class ContentOutput final : public OutputSink {
 public:
  explicit ContentOutput(documents::ContentSink& sink) : sink_(&sink) {}
  std::expected<void, std::string> write(std::span<const std::uint8_t> bytes) override { return sink_->write(bytes); }
  std::expected<void, std::string> copy(const platform::File& file, std::uint64_t offset,
                                        std::uint64_t count) override {
    if (count == 0) return {};
    auto copied = sink_->copy_from(file, offset, count);
    if (!copied) return std::unexpected(copied.error());
    if (*copied != count) return std::unexpected(documents::conflict_text);
    return {};
  }

 private:
  documents::ContentSink* sink_;
};

}  // namespace bq::large
