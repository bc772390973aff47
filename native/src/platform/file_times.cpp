/*
 * Fills FileTimes from one statx call, so size and both times come from the same query.
 */
#include "platform/file_times.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/os_failure.h"

namespace bq::platform {

Sys<FileTimes> file_times(const std::string& path) {
  struct statx st;
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_SIZE | STATX_MTIME | STATX_BTIME, &st) != 0) return last_failure();
  FileTimes times;
  times.size = st.stx_size;
  times.modified = {st.stx_mtime.tv_sec, st.stx_mtime.tv_nsec};
  // Without a birth time the mask bit is missing, and created equals modified.
  times.created = (st.stx_mask & STATX_BTIME) ? Instant{st.stx_btime.tv_sec, st.stx_btime.tv_nsec} : times.modified;
  return times;
}

}  // namespace bq::platform
