/*
 * Keeps one registry for the process, behind one lock, through which a search can be canceled by
 * its id from another thread. register_search enters the id with a shared flag, cancel_search sets
 * that flag, and the guard's destructor takes the id out again. Setting the flag stops nothing by
 * itself: the search has to ask for it. A cancel that comes before its search is remembered, and
 * the registration then fails.
 */
#include "search/search_cancel.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace bq::workspace {
namespace {

struct SearchRegistry {
  std::mutex lock;
  std::deque<std::string> pending_cancels;
  std::map<std::string, std::shared_ptr<std::atomic<bool>>, std::less<>> running;
};

SearchRegistry& registry() {
  static auto* instance = new SearchRegistry();  // never destroyed: guards may outlive statics
  return *instance;
}

}  // namespace

bool valid_request_id(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

SearchGuard::SearchGuard(std::optional<std::string> id, std::shared_ptr<std::atomic<bool>> flag)
    : id_(std::move(id)), flag_(std::move(flag)) {}

SearchGuard::SearchGuard(SearchGuard&& other) noexcept : id_(std::move(other.id_)), flag_(other.flag_) {
  // A moved-from optional still holds a value, so without the reset the dying source would go on
  // to erase the entry. In register_search that happens under the lock, which the destructor would
  // then take a second time.
  other.id_.reset();
}

SearchGuard::~SearchGuard() {
  if (!id_) return;
  auto& reg = registry();
  std::lock_guard hold(reg.lock);
  reg.running.erase(*id_);
}

std::expected<SearchGuard, std::string> register_search(std::optional<std::string> id) {
  auto flag = std::make_shared<std::atomic<bool>>(false);
  if (!id) return SearchGuard(std::nullopt, flag);
  if (!valid_request_id(*id)) return std::unexpected("Invalid search request.");
  auto& reg = registry();
  std::lock_guard hold(reg.lock);
  auto pending = std::find(reg.pending_cancels.begin(), reg.pending_cancels.end(), *id);
  if (pending != reg.pending_cancels.end()) {
    // A remembered cancel counts once: a later registration with this id is not stopped by it.
    reg.pending_cancels.erase(pending);
    return std::unexpected("Search canceled.");
  }
  // Ids must be unique while running, or the first guard to go would remove the other's entry.
  if (reg.running.contains(*id)) return std::unexpected("This search request is already running.");
  reg.running.emplace(*id, flag);
  return SearchGuard(std::move(id), flag);
}

std::expected<void, std::string> search_canceled(const SearchGuard& guard) {
  if (guard.canceled()) return std::unexpected("Search canceled.");
  return {};
}

void cancel_search(std::string_view id) {
  if (!valid_request_id(id)) return;
  auto& reg = registry();
  std::lock_guard hold(reg.lock);
  if (auto it = reg.running.find(id); it != reg.running.end()) {
    it->second->store(true);
    return;
  }
  if (std::find(reg.pending_cancels.begin(), reg.pending_cancels.end(), id) != reg.pending_cancels.end()) return;
  // At the limit the oldest remembered cancel is forgotten, so ids that are never registered
  // cannot pile up.
  if (reg.pending_cancels.size() >= max_pending_cancels) reg.pending_cancels.pop_front();
  reg.pending_cancels.emplace_back(id);
}

std::vector<std::string> pending_cancels() {
  auto& reg = registry();
  std::lock_guard hold(reg.lock);
  return {reg.pending_cancels.begin(), reg.pending_cancels.end()};
}

}  // namespace bq::workspace
