// The update records on the wire, the progress reports and the two small
// commands around them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "updates/update_host.h"
#include "updates/update_state.h"

namespace bq::updates {

using Json = nlohmann::ordered_json;

inline constexpr std::string_view update_progress_event = "brightquill-update-progress";
inline constexpr std::string_view install_update_event = "brightquill-install-update";

Json release_note_json(const ReleaseNote& note);
Json update_info_json(const UpdateInfo& info);
Json whats_new_json(const WhatsNew& stored);
Json update_progress_json(const UpdateProgress& report);

UpdateProgress progress_record(std::string_view stage, std::string_view version, std::uint64_t received,
                               std::optional<std::uint64_t> total);

// Stores the report as the last one (unless the lock is poisoned) and sends it to every window.
void emit_update_progress(Updates& updates, UpdateHost& host, const UpdateProgress& report);

// Clears install_now, reports "failed" with `sentence` and answers it.
std::string fail_update(Updates& updates, UpdateHost& host, std::string_view version, std::string sentence);

// The last report, or null.
Json update_progress(Updates& updates);

// The waiting release installs at exit without an immediate install or a restart.
void postpone_update(Updates& updates, UpdateHost& host);

}  // namespace bq::updates
