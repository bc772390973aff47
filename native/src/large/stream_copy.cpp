#include "large/stream_copy.h"

namespace bq::large {

std::expected<std::uint64_t, std::string> StreamCopier::copy(std::uint64_t offset, std::uint64_t count,
                                                             documents::ContentSink& sink) {
  return sink.copy_from(*source_, offset, count);
}

}  // namespace bq::large
