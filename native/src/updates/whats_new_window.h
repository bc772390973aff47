// The What's New window: opening it in check or notes mode, the stored check
// result it shows, and fitting it to its page.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "updates/update_host.h"
#include "updates/update_state.h"

namespace bq::updates {

inline constexpr const char* whats_new_label = "whats-new";

struct WhatsNewPage {
  std::string address;
  std::string title;
};

// Without a theme: notes mode; with one: check mode with that theme (or "dark").
WhatsNewPage whats_new_page(const std::optional<std::string>& theme);

std::expected<void, std::string> open_whats_new(UpdateHost& host, const std::optional<std::string>& check);

// The stored check result, or null.
nlohmann::ordered_json whats_new(Updates& updates);

std::expected<void, std::string> fit_whats_new(UpdateHost& host, double height, bool notes);

}  // namespace bq::updates
