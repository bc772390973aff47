/*
 * Sends one file to the desktop's trash through GIO, after a statfs check that turns network
 * mounts away before GIO is asked. GIO's errors are then sorted into the kinds of TrashFailure,
 * with their code and text copied before the GError is freed.
 */
#include "platform/trash.h"

#include <gio/gio.h>
#include <sys/vfs.h>

#include <array>
#include <memory>

namespace bq::platform {
namespace {

// File systems served over the network: NFS, SMB, CIFS, SMB2, AFS, Coda, Ceph.
constexpr std::array<unsigned long, 7> network_file_systems = {0x6969,     0x517B,     0xFF534D42, 0xFE534D42,
                                                               0x5346414F, 0x73757245, 0x00C36400};

bool on_network_file_system(const std::string& path) {
  std::size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  struct statfs info;
  // A folder that cannot be examined counts as local, so GIO gets to report the real error.
  if (::statfs(folder.c_str(), &info) != 0) return false;
  // Where f_type is a signed 64-bit field, a value such as 0xFF534D42 may arrive sign-extended;
  // the mask lets it match the table.
  auto type = static_cast<unsigned long>(info.f_type) & 0xFFFFFFFFul;
  for (unsigned long network : network_file_systems) {
    if (type == network) return true;
  }
  return false;
}

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

}  // namespace

std::expected<void, TrashFailure> move_to_trash(const std::string& path) {
  if (on_network_file_system(path)) return std::unexpected(TrashFailure{TrashFailure::Kind::NotLocal});
  std::unique_ptr<GFile, ObjectUnref> file(g_file_new_for_path(path.c_str()));
  GError* error = nullptr;
  if (g_file_trash(file.get(), nullptr, &error)) return {};
  TrashFailure failure{TrashFailure::Kind::Failed, error->code, error->message};
  if (error->domain == G_IO_ERROR) {
    if (error->code == G_IO_ERROR_NOT_SUPPORTED) failure.kind = TrashFailure::Kind::NotLocal;
    if (error->code == G_IO_ERROR_CANCELLED) failure.kind = TrashFailure::Kind::Aborted;
  }
  g_error_free(error);
  return std::unexpected(std::move(failure));
}

}  // namespace bq::platform
