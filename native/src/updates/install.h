// Installing a waiting release when window "main" has been destroyed, and
// the failure box when that does not work.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>

#include "updates/update_host.h"
#include "updates/update_state.h"

namespace bq::updates {

inline constexpr const char* changed_after_check_text = "the downloaded file changed after its signature was checked";

struct InstallOptions {
  std::optional<std::string> executable;  // in place of the running program's
};

// Extracts a gzip tar release archive into the existing folder `into`. An
// entry or hard link named outside it ("..", an absolute path) fails the
// extraction, and no entry is written through a symbolic link.
std::expected<void, std::string> extract_release_archive(const std::string& archive_path, const std::string& into);
std::expected<void, std::string> extract_release_archive(std::span<const unsigned char> archive,
                                                         const std::string& into);

// Takes the ready update and installs it: an installed copy swaps its folder
// for the archive's tree, a portable copy replaces its executable. With
// `restart` the new copy starts with "--after-update" and this process's id.
void install_pending_update(Updates& updates, UpdateHost& host, const InstallOptions& options = {});

// The warning box (its text also on standard error), then the unchanged copy
// again when a restart was asked for.
void report_install_failure(UpdateHost& host, const std::string& executable, bool restart, const std::string& error);

}  // namespace bq::updates
