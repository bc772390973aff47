#include "large/stream_copy.h"

#include <algorithm>

#include "platform/errors.h"
#include "platform/file_reads.h"

namespace bq::large {

StreamCopier::StreamCopier(const platform::File& source)
    : source_(&source), buffer_(new unsigned char[stream_copy_block]) {}

std::expected<std::uint64_t, std::string> StreamCopier::copy(std::uint64_t offset, std::uint64_t count,
                                                             documents::ContentSink& sink) {
  std::uint64_t done = 0;
  while (done < count) {
    auto want = static_cast<std::size_t>(std::min<std::uint64_t>(count - done, stream_copy_block));
    auto read = platform::read_at(*source_, offset + done, {buffer_.get(), want});
    if (!read) return std::unexpected(platform::os_error_text(read.error()));
    if (*read == 0) break;
    if (auto written = sink.write({buffer_.get(), *read}); !written) return std::unexpected(written.error());
    done += *read;
    if (*read < want) break;
  }
  return done;
}

}  // namespace bq::large
