/*
 * Moves whole files through an SftpClient the caller has already started. A save runs in stages:
 * compare the current bytes with the expected stamp if there is one, resolve a link to its target,
 * then try to swap in a temporary sibling. That swap has three outcomes: true ends the save, an
 * error ends it with the target untouched, and false sends the same bytes to the in-place writer.
 * Reads check the size limit both before and after the transfer.
 */
#include "remote/sftp_files.h"

#include "remote/remote_errors.h"
#include "remote/ssh_connection.h"

namespace bq::remote {
namespace {

// The open truncates the target, so a failure after it leaves a partial file. That is why this is
// the last resort.
std::expected<void, std::string> write_in_place(SftpClient& client, std::string_view target,
                                                std::span<const unsigned char> bytes) {
  auto fail = [](const std::string& reason) { return std::unexpected("Could not save the file: " + reason); };
  auto handle = client.open(target, sftp_write | sftp_create | sftp_truncate);
  if (!handle) return fail(handle.error());
  if (auto written = client.write_all(*handle, bytes); !written) {
    (void)client.close(*handle);
    return fail(written.error());
  }
  // A server may report a failed write only at close, so the save counts as done only once close
  // succeeds.
  if (auto closed = client.close(*handle); !closed) return fail(closed.error());
  return {};
}

// Two absent ids match, but an absent one never matches a present one: none against 1000 is a
// mismatch.
bool same_owner(const std::optional<std::uint32_t>& got, const std::optional<std::uint32_t>& want) {
  return got.has_value() == want.has_value() && (!got || *got == *want);
}

// The temporary route; true when the file now holds the bytes, false to write
// in place, or the upload's failure.
std::expected<bool, std::string> replace_by_rename(SftpClient& client, const std::string& target,
                                                   std::span<const unsigned char> bytes) {
  auto target_stat = client.stat(target);
  // A target that does not exist yet also ends here, and the in-place open then creates it.
  if (!target_stat || !target_stat->permissions) return false;
  // Drops the file type and keeps the twelve permission bits: 0x81A4 becomes 0x1A4, which is 0644.
  const std::uint32_t mode = *target_stat->permissions & 0xFFF;
  const std::string temporary = temp_save_path(target);
  SftpAttributes create;
  create.permissions = mode;
  auto handle = client.open(temporary, sftp_write | sftp_create | sftp_exclusive, create);
  if (!handle) return false;
  auto uploaded = client.write_all(*handle, bytes);
  if (uploaded) {
    uploaded = client.close(*handle);
  } else {
    (void)client.close(*handle);
  }
  // An error rather than false: falling back now would truncate the intact target over a transfer
  // that has just failed.
  if (!uploaded) {
    (void)client.remove(temporary);
    return std::unexpected("Could not upload the file: " + uploaded.error());
  }
  // The mode is sent again because a server's umask may have narrowed the one given at open.
  SftpAttributes owner;
  owner.uid = target_stat->uid;
  owner.gid = target_stat->gid;
  owner.permissions = mode;
  auto abandon = [&] {
    (void)client.remove(temporary);
    return false;
  };
  if (!client.setstat(temporary, owner)) return abandon();
  // Success from setstat is not taken as proof; the swap goes on only if the server now reports
  // the same mode, uid and gid.
  auto check = client.stat(temporary);
  if (!check || !check->permissions || (*check->permissions & 0xFFF) != mode ||
      !same_owner(check->uid, target_stat->uid) || !same_owner(check->gid, target_stat->gid)) {
    return abandon();
  }
  // In SFTP version 3 a plain rename may refuse an existing target, while the OpenSSH extension
  // replaces it.
  auto renamed = client.has_extension("posix-rename@openssh.com") ? client.posix_rename(temporary, target)
                                                                  : client.rename(temporary, target);
  if (!renamed) return abandon();
  return true;
}

}  // namespace

// "/etc/hosts" gives "/etc/.hosts.<digits>.brightquill-save", "/a" gives "/.a.<digits>..." and a
// bare "notes" gives "./.notes.<digits>...". Staying in the same folder lets a rename do the swap.
std::string temp_save_path(std::string_view path) {
  std::string folder;
  std::string_view name;
  auto slash = path.rfind('/');
  if (slash == std::string_view::npos) {
    folder = ".";
    name = path;
  } else if (slash == 0) {
    folder = "/";
    name = path.substr(1);
  } else {
    folder = std::string(path.substr(0, slash));
    name = path.substr(slash + 1);
  }
  std::string temporary = "." + std::string(name) + "." + random_hex(8) + ".brightquill-save";
  return folder.ends_with('/') ? folder + temporary : folder + "/" + temporary;
}

std::expected<std::string, std::string> sftp_read_file(SftpClient& client, std::string_view path, ReadOptions options) {
  if (options.stat_first) {
    auto attributes = client.stat(path);
    if (!attributes) return std::unexpected(attributes.error());
    if (attributes->size && *attributes->size > remote_file_limit) {
      return std::unexpected(std::string(too_large_sentence));
    }
  }
  auto handle = client.open(path, sftp_read);
  if (!handle) return std::unexpected(handle.error());
  // read_all may return more than the limit, and that excess is how the check below recognizes a
  // file that is too large, even when stat gave no size.
  auto bytes = client.read_all(*handle, remote_file_limit);
  (void)client.close(*handle);
  if (!bytes) return std::unexpected(bytes.error());
  if (bytes->size() > remote_file_limit) return std::unexpected(std::string(too_large_sentence));
  return bytes;
}

std::expected<void, std::string> sftp_save_over(SftpClient& client, std::string_view path,
                                                std::span<const unsigned char> bytes,
                                                const std::optional<std::string>& expected) {
  if (expected) {
    auto current = sftp_read_file(client, path);
    if (!current) return std::unexpected(current.error());
    auto same = check_remote_stamp(std::span(reinterpret_cast<const unsigned char*>(current->data()), current->size()),
                                   *expected, path);
    if (!same) return same;
  }
  std::string target(path);
  // lstat looks at the link itself: 0xA1FF masked with 0xF000 is 0xA000. Without this step the
  // rename would replace the link with a regular file. If lstat fails, the path is used as given.
  auto link = client.lstat(path);
  if (link && link->permissions && (*link->permissions & file_type_mask) == type_link) {
    auto resolved = client.realpath(path);
    if (!resolved) return std::unexpected("Could not follow the link " + std::string(path) + ": " + resolved.error());
    target = *resolved;
  }
  auto replaced = replace_by_rename(client, target, bytes);
  if (!replaced) return std::unexpected(replaced.error());
  if (*replaced) return {};
  return write_in_place(client, target, bytes);
}

std::expected<void, std::string> sftp_write_file(const ConfigFolder& folder, const Login& login, std::string_view path,
                                                 std::span<const unsigned char> bytes,
                                                 const std::optional<std::string>& expected, const SshTimes& times) {
  auto session = connect_sftp(folder, login, times);
  if (!session) return std::unexpected(session.error());
  auto saved = sftp_save_over((*session)->client(), path, bytes, expected);
  session->reset();
  return saved;
}

}  // namespace bq::remote
