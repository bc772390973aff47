/*
 * Streams new content through the guarded write and carries the size reported by the callback into
 * the save result; stretches taken from an open source go straight to the sink.
 */
#include "large/stream_copy.h"

namespace bq::large {

std::expected<std::uint64_t, std::string> StreamCopier::copy(std::uint64_t offset, std::uint64_t count,
                                                             documents::ContentSink& sink) {
  return sink.copy_from(*source_, offset, count);
}

std::expected<documents::SaveResult, std::string> write_streamed(const std::string& path,
                                                                 const SizedContentWriter& fill,
                                                                 const documents::FileStamp& expected,
                                                                 std::optional<documents::SaveBackup> backup) {
  // Filled in by the writer callback, since the guarded write itself answers only a stamp.
  std::uint64_t new_size = 0;
  documents::ContentWriter writer = [&](documents::ContentSink& sink) -> std::expected<void, std::string> {
    auto size = fill(sink);
    if (!size) return std::unexpected(size.error());
    new_size = *size;
    return {};
  };
  // Keeps the old file open over the replace, so its blocks are freed later.
  auto old_file = documents::open_shared_read(path);
  auto stamp = documents::write_file_guarded(path, writer, expected, backup);
  // This runs after a failed write too. A file that could not be opened beforehand is no error
  // here; there is just nothing to close.
  if (old_file) platform::close_in_background(std::move(*old_file));
  if (!stamp) return std::unexpected(stamp.error());
  return documents::SaveResult{std::move(*stamp), new_size, std::nullopt};
}

}  // namespace bq::large
