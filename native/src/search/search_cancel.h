// The process-wide registry of cancellable requests.
#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bq::workspace {

inline constexpr std::size_t max_pending_cancels = 128;

// True for 1 to 64 bytes of A-Z, a-z, 0-9 and "-".
bool valid_request_id(std::string_view id);

// Held by a worker for the whole request; destroying it unregisters the request.
class SearchGuard {
 public:
  SearchGuard(std::optional<std::string> id, std::shared_ptr<std::atomic<bool>> flag);
  ~SearchGuard();
  SearchGuard(SearchGuard&& other) noexcept;
  SearchGuard& operator=(SearchGuard&&) = delete;
  SearchGuard(const SearchGuard&) = delete;

  bool canceled() const { return flag_->load(std::memory_order_relaxed); }
  const std::optional<std::string>& id() const { return id_; }

 private:
  std::optional<std::string> id_;
  std::shared_ptr<std::atomic<bool>> flag_;
};

std::expected<SearchGuard, std::string> register_search(std::optional<std::string> id);

// "Search canceled." when the guard's flag is set.
std::expected<void, std::string> search_canceled(const SearchGuard& guard);

// Marks a running request as cancelled, or remembers an early cancel.
void cancel_search(std::string_view id);

// The queue of early cancels, oldest first (for tests).
std::vector<std::string> pending_cancels();

}  // namespace bq::workspace
