// Many files written through temporary siblings at once: their contents are
// written in parallel and flushed together, and each still replaces its
// target in one move only once its own content is on disk.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "documents/documents.h"
#include "documents/safe_write.h"
#include "platform/threads.h"

namespace bq::documents {

// Files taken through the stages together; bounds the open siblings.
inline constexpr std::size_t bulk_batch_size = 256;

// The stages of one file, by its index.
struct BulkStages {
  // The checks before writing and the new content, in a sibling: on any
  // thread, for several files at once.
  std::function<std::expected<TemporarySibling, std::string>(std::size_t)> prepare;
  // Once the sibling's content is on disk: the checks just before the move,
  // and the move. On the calling thread, in index order.
  std::function<std::expected<void, std::string>(std::size_t, TemporarySibling&)> place;
  // Once the folder holds the move too, while the sibling (now the file) is
  // still open; may be empty.
  std::function<void(std::size_t, const TemporarySibling&)> placed;
};

// Runs the stages for files 0 to count - 1 and answers each one's error, none
// when it was written. A file's failure never stops the others.
std::vector<std::optional<std::string>> write_in_bulk(std::size_t count, const BulkStages& stages,
                                                      const platform::Helpers& helpers);

// save_file for many files at once, each with its own answer, in order.
std::vector<std::expected<SaveResult, std::string>> save_files(std::span<const SaveRequest> requests,
                                                               const platform::Helpers& helpers);

}  // namespace bq::documents
