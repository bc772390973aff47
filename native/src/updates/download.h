// The download of the newest release found: the release file for this kind
// of copy, its signature check, and the ready update it leaves.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "updates/update_host.h"
#include "updates/update_state.h"

namespace bq::updates {

inline constexpr std::string_view installed_release_name = "Brightquill-linux-x86_64.tar.gz";
inline constexpr std::string_view portable_release_name = "Brightquill-linux-x86_64";

inline constexpr std::string_view no_certificate_text =
    "This build can't install updates: it has no publisher certificate.";
inline constexpr std::string_view older_release_text = "This update is older than the version you have.";
inline constexpr std::string_view unversioned_release_text =
    "The download doesn't say which version it is, so it was deleted unused.";

struct DownloadLimits {
  long connect_ms = 20000;
  long stall_seconds = 30;  // below 1 byte a second
  std::uint64_t body_cap = 209715200;
  std::uint64_t signature_cap = 65536;
  std::optional<std::string> executable;  // in place of the running program's
};

// How the running copy updates itself.
struct InstallerKind {
  bool installed = false;  // an install folder recorded by the install step
  std::string executable;
  std::string folder;
  std::string release_name;  // on the site
  std::string saved_name;    // in the updates folder
};

// The version with every "+" replaced by "-".
std::string dashed_version(std::string_view version);

// Installed when the executable's folder equals the recorded install folder.
std::expected<InstallerKind, std::string> installer_kind(const UpdateSettings& settings, std::string_view version,
                                                         const std::optional<std::string>& executable);

// The blocking work: download, signature and version checks, and the ready record.
std::expected<ReadyUpdate, std::string> download_installer(Updates& updates, UpdateHost& host,
                                                           const UpdateSettings& settings, const std::string& version,
                                                           const DownloadLimits& limits = {});

// The command: answers the version it works on.
std::expected<std::string, std::string> download_update(Updates& updates, UpdateHost& host,
                                                        const UpdateSettings& settings, bool later,
                                                        const DownloadLimits& limits = {});

std::string format_update_save_error(const std::string& system_error_text);

}  // namespace bq::updates
