// Copies a stretch of an open file into the content of a safe write, block by
// block through one buffer, never holding more than a block.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "documents/safe_write.h"
#include "platform/file_system.h"

namespace bq::large {

// Small enough to stay in a core's cache between the read and the write, and
// larger than the sink's own buffer so that blocks go to the file directly.
inline constexpr std::size_t stream_copy_block = 384 * 1024;

class StreamCopier {
 public:
  explicit StreamCopier(const platform::File& source);

  // Copies up to `count` bytes from `offset` into `sink`; answers how many
  // there were before the file ended. Errors are system error texts.
  std::expected<std::uint64_t, std::string> copy(std::uint64_t offset, std::uint64_t count,
                                                 documents::ContentSink& sink);

 private:
  const platform::File* source_;
  std::unique_ptr<unsigned char[]> buffer_;
};

}  // namespace bq::large
