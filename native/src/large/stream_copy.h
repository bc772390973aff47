// Copies a stretch of an open file into the content of a safe write, inside the
// kernel where the file systems allow it, else block by block.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "documents/safe_write.h"
#include "platform/file_system.h"

namespace bq::large {

class StreamCopier {
 public:
  explicit StreamCopier(const platform::File& source) : source_(&source) {}

  // Copies up to `count` bytes from `offset` into `sink`; answers how many
  // there were before the file ended. Errors are system error texts.
  std::expected<std::uint64_t, std::string> copy(std::uint64_t offset, std::uint64_t count,
                                                 documents::ContentSink& sink);

 private:
  const platform::File* source_;
};

}  // namespace bq::large
