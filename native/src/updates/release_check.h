// The update check: the product site's release-notes page, its release
// articles, and which releases are newer than the running one.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "updates/update_host.h"
#include "updates/update_state.h"

namespace bq::updates {

using VersionKey = std::array<std::uint32_t, 4>;  // major, minor, patch, build

std::optional<VersionKey> parse_version(std::string_view text);

// Tags removed, entities decoded, white space collapsed.
std::string clean_release_text(std::string_view inner);

// The non-empty cleaned items of one article body, in order.
std::vector<std::string> next_release_item(std::string_view body);

// The page's release articles whose heading is a version, in page order.
std::vector<ReleaseNote> parse_release_notes(std::string_view page);

// Limits of one check (tests shorten them).
struct CheckLimits {
  long total_ms = 30000;
  std::size_t body_cap = 4194304;
};

// Fetches "whats-new.html" from the site and answers the newer releases.
std::expected<UpdateInfo, std::string> check_releases(const UpdateSettings& settings, const CheckLimits& limits = {});

// The command: runs the check and stores a result with a newer release.
std::expected<UpdateInfo, std::string> check_for_update(Updates& updates, const UpdateSettings& settings,
                                                        std::string theme, const CheckLimits& limits = {});

}  // namespace bq::updates
