/*
 * Carries user attributes, access rights and byte ranges from one open file to another, working on
 * descriptors and not on paths. The attribute and access copies stop at the first error they do
 * not tolerate, and what was written to the target until then stays there. RangeCopier tries the
 * kernel's copy first and remembers when that is not available.
 */
#include "platform/file_copy.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/file_reads.h"

namespace bq::platform {
namespace {

constexpr const char* acl_attribute = "system.posix_acl_access";
constexpr std::size_t copy_block_size = 384 * 1024;

}  // namespace

std::expected<void, NamedStreamsFailure> copy_named_streams(const File& from, const File& to,
                                                            const std::string& except) {
  auto names = attribute_names(from);
  if (!names) return std::unexpected(NamedStreamsFailure{false, names.error()});
  for (const std::string& name : *names) {
    if (!name.starts_with("user.") || name == except) continue;
    auto value = read_attribute(from, name);
    if (!value) {
      // ERANGE means the value changed size between measuring and reading, ENODATA that it was
      // removed after the names were listed. Both point to a source in motion rather than one that
      // cannot be copied.
      bool changed = value.error().number() == ERANGE || value.error().number() == ENODATA;
      return std::unexpected(NamedStreamsFailure{changed, value.error()});
    }
    if (auto written = write_attribute(to, name, *value); !written)
      return std::unexpected(NamedStreamsFailure{false, written.error()});
  }
  return {};
}

Sys<void> copy_access(const File& from, const FileInfo& from_info, const File& to) {
  // Owner before mode, because a change of owner can clear the set-user-ID and set-group-ID bits.
  // EPERM is passed over since an ordinary process may not give files away.
  if (auto owned = set_owner(to, from_info.owner, from_info.group); !owned && owned.error().number() != EPERM)
    return owned;
  if (auto moded = set_mode(to, from_info.permission_bits()); !moded) return moded;
  // The list comes after the mode, because a later chmod would rewrite the mask entry of the list.
  auto acl = read_attribute(from, acl_attribute);
  if (acl) {
    if (auto written = write_attribute(to, acl_attribute, *acl); !written && written.error().number() != ENOTSUP)
      return written;
  } else if (acl.error().number() == ENODATA) {
    // The new file may have inherited a default ACL the old one does not have.
    if (auto removed = remove_attribute(to, acl_attribute);
        !removed && removed.error().number() != ENODATA && removed.error().number() != ENOTSUP)
      return removed;
  } else if (acl.error().number() != ENOTSUP) {
    return std::unexpected(acl.error());
  }
  return {};
}

Sys<std::uint64_t> RangeCopier::copy(const File& from, std::uint64_t offset, const File& to, std::uint64_t count) {
  if (in_kernel_) {
    auto copied = copy_range(from, offset, to, count);
    if (copied) return copied;
    int error = copied.error().number();
    if (error != EXDEV && error != ENOSYS && error != EINVAL && error != EOPNOTSUPP) return copied;
    in_kernel_ = false;  // these file systems cannot: copy through a buffer
  }
  // A count of 1,000,000 is copied as 393,216, 393,216 and 213,568 bytes; a count of 0 gives an
  // empty block and no reads.
  std::vector<unsigned char> block(std::min<std::uint64_t>(count, copy_block_size));
  std::uint64_t done = 0;
  while (done < count) {
    auto want = static_cast<std::size_t>(std::min<std::uint64_t>(count - done, block.size()));
    auto read = read_at(from, offset + done, {block.data(), want});
    if (!read) return std::unexpected(read.error());
    if (*read == 0) break;
    if (auto written = write_all(to, {block.data(), *read}); !written) return std::unexpected(written.error());
    done += *read;
    // read_at fills the buffer unless the file ends, so a short count saves a further read.
    if (*read < want) break;
  }
  return done;
}

}  // namespace bq::platform
