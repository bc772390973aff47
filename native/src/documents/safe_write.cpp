#include "documents/safe_write.h"

#include <algorithm>
#include <cerrno>
#include <variant>

#include <fmt/format.h>
#include <unicode/unistr.h>

#include "documents/paths.h"
#include "platform/errors.h"
#include "platform/facility_names.h"
#include "platform/file_reads.h"
#include "platform/random.h"

namespace bq::documents {
namespace {

using platform::os_error_text;
using Content = std::variant<std::span<const unsigned char>, const ContentWriter*>;

constexpr int max_temporary_names = 65536;
constexpr std::size_t sink_buffer_size = 256 * 1024;
constexpr const char* acl_attribute = "system.posix_acl_access";

std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }
std::unexpected<std::string> fail_os(int error) { return std::unexpected(os_error_text(error)); }

std::string random_name() {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = ".tmp";
  while (name.size() < 10) {
    unsigned char bytes[16];
    platform::random_bytes(bytes);
    for (unsigned char b : bytes) {
      if (b >= 248) continue;  // 248 = 4 * 62: keeps the draw uniform
      name += alphabet[b % 62];
      if (name.size() == 10) break;
    }
  }
  return name;
}

std::expected<void, std::string> write_content(const TemporarySibling& sibling, const Content& content) {
  if (const auto* bytes = std::get_if<std::span<const unsigned char>>(&content)) {
    if (auto written = platform::write_all(sibling.file(), *bytes); !written) return fail_os(written.error());
    return {};
  }
  ContentSink sink(sibling.file());
  if (auto written = (*std::get<const ContentWriter*>(content))(sink); !written) return written;
  return sink.flush();
}

// The target as it is now, without following a final link: its stamp, or the
// conflict sentence when it is gone or no longer a regular file.
std::expected<FileStamp, std::string> current_stamp(const std::string& target) {
  auto file = platform::open_for_reading(target, false);
  if (!file) return file.error() == ELOOP ? fail(conflict_text) : fail_os(file.error());
  auto info = platform::file_info(*file);
  if (!info) return fail_os(info.error());
  if (!is_regular_file(*info)) return fail(conflict_text);
  return stamp_of(*info);
}

// New files get the mode a plain create would have given them.
std::expected<void, std::string> give_new_file_mode(const TemporarySibling& sibling) {
  if (auto set = platform::set_mode(sibling.file(), 0666 & ~platform::creation_mask()); !set)
    return fail_os(set.error());
  return {};
}

std::expected<FileStamp, std::string> finish(const TemporarySibling& sibling, const std::string& folder) {
  // The rename is done; syncing its folder makes it durable. The content is in
  // place either way, so a failure here does not fail the save.
  (void)platform::sync_folder(folder);
  return stamp_handle(sibling.file());
}

std::expected<FileStamp, std::string> write_guarded(const std::string& target, const Content& content,
                                                    const std::optional<FileStamp>& expected,
                                                    std::optional<SaveBackup> backup) {
  auto folder = folder_of(target);
  if (!folder) return fail("Invalid destination.");

  // Look at the target before anything is written.
  std::optional<platform::File> current;
  std::optional<FileStamp> stamp;
  if (auto opened = platform::open_for_reading(target, false); opened) {
    auto info = platform::file_info(*opened);
    if (!info) return fail_os(info.error());
    if (!is_regular_file(*info)) return fail(not_regular_text);
    if (!info->owner_writable()) return fail(read_only_error(target));
    stamp = stamp_of(*info);
    if (expected && *expected != *stamp) return fail(conflict_text);
    current = std::move(*opened);
  } else if (opened.error() == ELOOP) {
    return fail(not_regular_text);  // a symbolic link
  } else if (opened.error() != ENOENT || expected) {
    return fail_os(opened.error());
  }

  auto sibling = TemporarySibling::create(*folder);
  if (!sibling) return std::unexpected(sibling.error());
  if (auto written = write_content(*sibling, content); !written) return std::unexpected(written.error());

  if (current) {
    if (auto copied = copy_named_streams(*current, sibling->file()); !copied) return std::unexpected(copied.error());
    if (auto kept = keep_permissions(*current, sibling->file()); !kept) return std::unexpected(kept.error());
    current->close();
  } else if (auto mode = give_new_file_mode(*sibling); !mode) {
    return std::unexpected(mode.error());
  }

  if (auto synced = platform::sync_file(sibling->file()); !synced) return fail_os(synced.error());

  std::optional<FileStamp> to_check = expected ? expected : stamp;
  if (backup) {
    auto made = make_save_backup(target, *folder, *backup, to_check);
    if (!made) return fail(save_backup_error(made.error()));
    to_check = *made;
  }
  if (to_check) {
    auto now = current_stamp(target);
    if (!now) return std::unexpected(now.error());
    if (*now != *to_check) return fail(conflict_text);
  }

  if (stamp) {
    if (auto replaced = replace_with_temp(*sibling, target, true); !replaced) return std::unexpected(replaced.error());
  } else if (auto moved = platform::rename_without_replacing(sibling->path(), target); !moved) {
    return fail_os(moved.error());
  } else {
    sibling->keep();
  }
  return finish(*sibling, *folder);
}

}  // namespace

std::expected<TemporarySibling, std::string> TemporarySibling::create(const std::string& folder) {
  for (int attempt = 0; attempt < max_temporary_names; ++attempt) {
    std::string path = join_path(folder, random_name());
    auto file = platform::create_exclusive(path, 0600);
    if (file) return TemporarySibling(std::move(path), std::move(*file));
    if (file.error() != EEXIST) return fail_os(file.error());
  }
  return fail("too many temporary files exist");
}

TemporarySibling::TemporarySibling(TemporarySibling&& other) noexcept
    : path_(std::move(other.path_)), file_(std::move(other.file_)), kept_(other.kept_) {
  other.kept_ = true;
}

TemporarySibling::~TemporarySibling() {
  if (!kept_) {
    file_.close();
    (void)platform::remove_file(path_);
  }
}

std::expected<void, std::string> ContentSink::write(std::span<const unsigned char> bytes) {
  written_ += bytes.size();
  if (buffer_.size() + bytes.size() <= sink_buffer_size) {
    if (buffer_.capacity() < sink_buffer_size) buffer_.reserve(sink_buffer_size);
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    return {};
  }
  if (auto flushed = flush(); !flushed) return flushed;
  if (bytes.size() >= sink_buffer_size) {
    if (auto direct = platform::write_all(*file_, bytes); !direct) return fail_os(direct.error());
    return {};
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  return {};
}

std::expected<void, std::string> ContentSink::flush() {
  if (buffer_.empty()) return {};
  auto written = platform::write_all(*file_, buffer_);
  buffer_.clear();
  if (!written) return fail_os(written.error());
  return {};
}

std::expected<std::uint64_t, std::string> ContentSink::copy_from(const platform::File& source, std::uint64_t offset,
                                                                std::uint64_t count) {
  if (auto flushed = flush(); !flushed) return std::unexpected(flushed.error());
  std::uint64_t done = 0;
  if (kernel_copy_) {
    auto copied = platform::copy_range(source, offset, *file_, count);
    if (copied) {
      written_ += *copied;
      return *copied;
    }
    if (copied.error() != EXDEV && copied.error() != ENOSYS && copied.error() != EINVAL &&
        copied.error() != EOPNOTSUPP) {
      return std::unexpected(platform::os_error_text(copied.error()));
    }
    kernel_copy_ = false;  // these file systems cannot: copy through a buffer
  }
  std::vector<unsigned char> block(std::min<std::uint64_t>(count, 384 * 1024));
  while (done < count) {
    auto want = static_cast<std::size_t>(std::min<std::uint64_t>(count - done, block.size()));
    auto read = platform::read_at(source, offset + done, {block.data(), want});
    if (!read) return std::unexpected(platform::os_error_text(read.error()));
    if (*read == 0) break;
    if (auto direct = platform::write_all(*file_, {block.data(), *read}); !direct) return fail_os(direct.error());
    written_ += *read;
    done += *read;
    if (*read < want) break;
  }
  return done;
}

std::expected<FileStamp, std::string> write_file_guarded(const std::string& target,
                                                         std::span<const unsigned char> content,
                                                         const std::optional<FileStamp>& expected,
                                                         std::optional<SaveBackup> backup) {
  return write_guarded(target, Content(content), expected, backup);
}

std::expected<FileStamp, std::string> write_file_guarded(const std::string& target, const ContentWriter& content,
                                                         const std::optional<FileStamp>& expected,
                                                         std::optional<SaveBackup> backup) {
  return write_guarded(target, Content(&content), expected, backup);
}

std::expected<FileStamp, std::string> recreate_file(const std::string& target, std::span<const unsigned char> content,
                                                    std::optional<SaveBackup> backup) {
  auto folder = folder_of(target);
  if (!folder) return fail("Invalid destination.");
  if (platform::link_info(target)) return fail(conflict_text);

  auto sibling = TemporarySibling::create(*folder);
  if (!sibling) return std::unexpected(sibling.error());
  if (auto written = write_content(*sibling, Content(content)); !written) return std::unexpected(written.error());
  if (auto back = platform::open_for_reading(target, true); back) {
    return fail(conflict_text);
  } else if (back.error() != ENOENT) {
    return fail_os(back.error());
  }
  if (auto mode = give_new_file_mode(*sibling); !mode) return std::unexpected(mode.error());
  if (auto synced = platform::sync_file(sibling->file()); !synced) return fail_os(synced.error());
  if (backup) {
    auto made = make_save_backup(target, *folder, *backup, std::nullopt);
    if (!made) return fail(save_backup_error(made.error()));
    if (*made) {
      auto now = current_stamp(target);
      if (!now) return std::unexpected(now.error());
      if (*now != **made) return fail(conflict_text);
    }
  }
  if (!platform::rename_without_replacing(sibling->path(), target)) return fail(conflict_text);
  sibling->keep();
  return finish(*sibling, *folder);
}

std::expected<void, std::string> copy_named_streams(const platform::File& source, const platform::File& destination) {
  auto names = platform::attribute_names(source);
  if (!names) return fail_os(names.error());
  for (const std::string& name : *names) {
    if (!name.starts_with("user.") || name == backup_marker_attribute) continue;
    auto value = platform::read_attribute(source, name);
    if (!value) {
      if (value.error() == ERANGE || value.error() == ENODATA)
        return fail("A named stream changed while preparing the save.");
      return fail_os(value.error());
    }
    if (auto written = platform::write_attribute(destination, name, *value); !written)
      return fail_os(written.error());
  }
  return {};
}

std::expected<void, std::string> keep_permissions(const platform::File& source, const platform::File& destination) {
  auto permission_error = [](int error) {
    return fail(fmt::format("Could not keep the file's permissions ({}).", os_error_text(error)));
  };
  auto info = platform::file_info(source);
  if (!info) return fail_os(info.error());
  if (auto owned = platform::set_owner(destination, info->owner, info->group); !owned && owned.error() != EPERM)
    return permission_error(owned.error());
  if (auto moded = platform::set_mode(destination, info->permission_bits()); !moded)
    return permission_error(moded.error());
  auto acl = platform::read_attribute(source, acl_attribute);
  if (acl) {
    if (auto written = platform::write_attribute(destination, acl_attribute, *acl);
        !written && written.error() != ENOTSUP)
      return permission_error(written.error());
  } else if (acl.error() == ENODATA) {
    // The sibling may have inherited a default ACL the target does not have.
    if (auto removed = platform::remove_attribute(destination, acl_attribute);
        !removed && removed.error() != ENODATA && removed.error() != ENOTSUP)
      return permission_error(removed.error());
  } else if (acl.error() != ENOTSUP) {
    return permission_error(acl.error());
  }
  return {};
}

std::expected<void, std::string> replace_with_temp(TemporarySibling& sibling, const std::string& target,
                                                   bool replace_existing) {
  auto name = file_name_of(target);
  if (!name) return fail("Invalid save filename.");
  auto folder = folder_of(target);
  if (!folder) return fail("Invalid save directory.");
  auto canonical_folder = platform::canonical_path(*folder);
  if (!canonical_folder) return fail_os(canonical_folder.error());
  std::string destination = join_path(*canonical_folder, *name);
  auto moved = replace_existing ? platform::rename_replacing(sibling.path(), destination)
                                : platform::rename_without_replacing(sibling.path(), destination);
  if (!moved) return fail_os(moved.error());
  sibling.keep();
  return {};
}

std::string read_only_error(const std::string& target) {
  std::string name;
  icu::UnicodeString::fromUTF8(file_name_of(target).value_or(target)).toUTF8String(name);
  return fmt::format("{} is read-only. Clear its Read-only box in {}'s Properties, or use Save As.", name,
                     platform::file_manager_name);
}

}  // namespace bq::documents
