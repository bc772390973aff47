// Copies a stretch of an open file into the content of a safe write, inside the
// kernel where the file systems allow it, else block by block; and the safe
// write whose content is streamed.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "documents/documents.h"
#include "documents/file_stamp.h"
#include "documents/safe_write.h"
#include "documents/save_backup.h"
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

// The safe write of `path` with the content `fill` writes; `fill` answers
// the new size.
using SizedContentWriter = std::function<std::expected<std::uint64_t, std::string>(documents::ContentSink&)>;
std::expected<documents::SaveResult, std::string> write_streamed(const std::string& path,
                                                                 const SizedContentWriter& fill,
                                                                 const documents::FileStamp& expected,
                                                                 std::optional<documents::SaveBackup> backup);

}  // namespace bq::large
