#include "workspace/workspace_walk.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "documents/paths.h"
#include "documents/utf8.h"
#include "platform/errors.h"
#include "platform/file_system.h"

namespace bq::workspace {
namespace {

std::string text_of(std::string_view bytes) {
  return documents::is_utf8(bytes) ? std::string(bytes) : documents::lossy_utf8(bytes);
}

std::string join(std::string_view folder, std::string_view name) {
  std::string out;
  out.reserve(folder.size() + 1 + name.size());
  out.append(folder);
  if (!folder.empty() && folder.back() != '/') out += '/';
  out.append(name);
  return out;
}

// The last component of a path; the whole path when it has none.
std::string_view last_component(std::string_view path) {
  std::string_view trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
  while (trimmed.size() > 2 && trimmed.ends_with("/.")) trimmed.remove_suffix(2);
  const std::size_t slash = trimmed.rfind('/');
  std::string_view name = slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return path;
  return name;
}

bool hidden(std::string_view name) { return !name.empty() && name.front() == '.'; }

// A huge folder's listing stops at a cancel; the walk then ends without
// reporting the folder.
std::function<bool()> stopper(const SearchGuard* cancel) {
  if (cancel == nullptr) return {};
  return [cancel] { return cancel->canceled(); };
}

// Path components as a path library sees them: repeated separators and "."
// dropped, except a "." that begins a relative path.
struct Components {
  bool absolute = false;
  bool leading_dot = false;
  std::vector<std::string_view> parts;
};

Components components_of(std::string_view path) {
  Components out;
  out.absolute = path.starts_with('/');
  out.leading_dot = !out.absolute && (path == "." || path.starts_with("./"));
  std::size_t i = 0;
  while (i <= path.size()) {
    std::size_t end = path.find('/', i);
    if (end == std::string_view::npos) end = path.size();
    std::string_view piece = path.substr(i, end - i);
    if (!piece.empty() && piece != ".") out.parts.push_back(piece);
    i = end + 1;
  }
  return out;
}

SkippedEntry skipped(std::optional<std::string> path, std::string_view reason) { return {std::move(path), reason}; }

}  // namespace

std::string require_unicode_path() { return "Path is not valid Unicode."; }

namespace {

// True when the path's text is its components joined by single "/" (no
// repeated separators, no "." components, no trailing "/").
bool plain_path(std::string_view path) {
  if (path.empty() || path == "/" || path.ends_with('/') || path == "." || path.starts_with("./") ||
      path.ends_with("/.")) {
    return false;
  }
  return path.find("//") == std::string_view::npos && path.find("/./") == std::string_view::npos;
}

}  // namespace

std::string relative_path(std::string_view path, std::string_view root) {
  // The common case, a walked path under a plain root, needs no splitting.
  if (path.size() > root.size() + 1 && path.starts_with(root) && path[root.size()] == '/' && plain_path(root) &&
      plain_path(path)) {
    return text_of(path.substr(root.size() + 1));
  }
  const Components whole = components_of(path);
  const Components base = components_of(root);
  if (whole.absolute != base.absolute || whole.leading_dot != base.leading_dot ||
      whole.parts.size() < base.parts.size() ||
      !std::equal(base.parts.begin(), base.parts.end(), whole.parts.begin())) {
    return text_of(path);
  }
  std::string out;
  for (std::size_t i = base.parts.size(); i < whole.parts.size(); ++i) {
    if (!out.empty()) out += '/';
    out.append(whole.parts[i]);
  }
  return text_of(out);
}

void record_skipped_entry(SkippedTally& tally, const std::optional<std::string>& path, std::string_view root,
                          std::string_view reason) {
  ++tally.count;
  if (tally.listed.size() >= max_listed_skipped) return;
  tally.listed.push_back({path ? relative_path(*path, root) : std::string("(a file or folder)"), std::string(reason)});
}

namespace {

// One target: its canonical path as a root, or the skipped entry it makes.
std::variant<std::string, SkippedEntry> resolve_search_target(const SearchTarget& target) {
  auto unusable = [&] { return skipped(target.path, skip_reason::target_unusable); };
  auto canonical = platform::canonical_path(target.path);
  if (!canonical) return unusable();
  auto kind = platform::path_kind(*canonical);
  if (!kind) return unusable();
  const bool folder = *kind == platform::EntryKind::Folder;
  if ((target.kind == SearchTarget::Kind::Folder) != folder) return unusable();
  return std::move(*canonical);
}

}  // namespace

WalkSettings::WalkSettings(const SearchScope& scope)
    : include(scope.include),
      exclude(scope.exclude),
      exclude_directories(scope.exclude_directories),
      include_hidden(scope.include_hidden),
      top_level_only(scope.top_level_only),
      targets(scope.targets) {}

// A folder listing started ahead of the walk; whoever takes it first lists it.
// A helper that lists it also starts the listings of its first subfolders.
struct SearchWalk::Prefetched {
  enum State : int { Pending, Taken, Done };
  std::atomic<int> state{Pending};
  platform::Sys<platform::DirectoryListing> listing{std::unexpected(0)};
  std::vector<std::pair<std::string, std::shared_ptr<Prefetched>>> children;
  std::mutex mutex;
  std::condition_variable done;
};

// What listings ahead need of the walk; they keep it alive.
struct SearchWalk::Ahead {
  ListingPrefetch prefetch;
  const SearchGuard* cancel = nullptr;
  bool include_hidden = false;
  GlobList exclude_directories;
  std::optional<std::size_t> max_depth;
  std::atomic<int> waiting{0};  // listings started and not taken by the walk

  bool walked(const platform::DirectoryEntry& entry) const {
    if (entry.kind != platform::EntryKind::Folder || (!include_hidden && hidden(entry.name))) return false;
    return exclude_directories.pattern_count() == 0 || !exclude_directories.matches(text_of(entry.name));
  }
  bool canceled() const { return cancel != nullptr && cancel->canceled(); }
};

std::expected<SearchWalk, std::string> build_search_walker(const WalkSettings& scope, const std::string& root,
                                                           const SearchGuard* cancel, ListingPrefetch prefetch) {
  auto include = compile_glob_list(scope.include);
  if (!include) return std::unexpected(include.error());
  auto exclude = compile_glob_list(scope.exclude);
  if (!exclude) return std::unexpected(exclude.error());
  auto exclude_directories = compile_glob_list(scope.exclude_directories);
  if (!exclude_directories) return std::unexpected(exclude_directories.error());

  SearchWalk walk;
  if (!scope.targets) {
    walk.roots_.push_back(root);
  } else {
    walk.targets_ = true;
    std::unordered_set<std::string> taken;
    for (const SearchTarget& target : *scope.targets) {
      if (cancel != nullptr && cancel->canceled()) break;
      auto resolved = resolve_search_target(target);
      if (auto* entry = std::get_if<SkippedEntry>(&resolved)) {
        walk.waiting_.push_back(std::move(*entry));
        continue;
      }
      std::string& canonical = std::get<std::string>(resolved);
      if (!taken.insert(canonical).second) continue;
      walk.roots_.push_back(std::move(canonical));
    }
  }
  walk.has_walk_ = !walk.roots_.empty();
  walk.include_ = std::move(*include);
  walk.exclude_ = std::move(*exclude);
  walk.exclude_directories_ = std::move(*exclude_directories);
  walk.include_hidden_ = scope.include_hidden;
  if (scope.top_level_only) walk.max_depth_ = 1;
  walk.cancel_ = cancel;
  walk.prefetch_ = std::move(prefetch);
  walk.ahead_ = std::make_shared<SearchWalk::Ahead>();
  walk.ahead_->prefetch = walk.prefetch_;
  walk.ahead_->cancel = cancel;
  walk.ahead_->include_hidden = walk.include_hidden_;
  walk.ahead_->exclude_directories = walk.exclude_directories_;
  walk.ahead_->max_depth = walk.max_depth_;
  return walk;
}

platform::Sys<platform::DirectoryListing> SearchWalk::list_place(const Place& place, bool follow_link,
                                                                 const SearchGuard* cancel) {
  if (place.parent) return platform::list_directory_in(*place.parent, place.name, stopper(cancel), true);
  return platform::list_directory(place.path, follow_link, stopper(cancel), true);
}

std::shared_ptr<SearchWalk::Prefetched> SearchWalk::list_ahead(const std::shared_ptr<Ahead>& ahead, Place place) {
  auto pending = std::make_shared<Prefetched>();
  ahead->waiting.fetch_add(1, std::memory_order_relaxed);
  ahead->prefetch([pending, ahead, place = std::move(place)] {
    int expected = Prefetched::Pending;
    if (!pending->state.compare_exchange_strong(expected, Prefetched::Taken)) return;
    auto listing = list_place(place, false, ahead->cancel);
    std::vector<std::pair<std::string, std::shared_ptr<Prefetched>>> children;
    if (listing && (!ahead->max_depth || place.depth + 1 < *ahead->max_depth)) {
      for (const platform::DirectoryEntry& entry : listing->entries) {
        if (children.size() >= prefetch_window || ahead->canceled() ||
            ahead->waiting.load(std::memory_order_relaxed) >= prefetch_limit) {
          break;
        }
        if (!ahead->walked(entry)) continue;
        std::string child = join(place.path, entry.name);
        auto started = list_ahead(ahead, {child, place.depth + 1, listing->folder, entry.name});
        children.emplace_back(std::move(child), std::move(started));
      }
    }
    std::lock_guard lock(pending->mutex);
    pending->listing = std::move(listing);
    pending->children = std::move(children);
    pending->state.store(Prefetched::Done);
    pending->done.notify_all();
  });
  return pending;
}

// Lists the subfolders among the next entries of a folder ahead of the walk,
// at most `prefetch_window` entries past where the walk stands in it.
void SearchWalk::prefetch_subfolders(Frame& frame) {
  if (!prefetch_ || (max_depth_ && frame.depth + 1 >= *max_depth_)) return;
  const std::size_t until = std::min(frame.entries.size(), frame.next + prefetch_window);
  // The walk enters the next subfolder at once and lists it itself: a listing
  // started on another thread would only make it wait.
  if (frame.prefetch_next <= frame.next) {
    frame.prefetch_next = frame.next;
    while (frame.prefetch_next < until && !ahead_->walked(frame.entries[frame.prefetch_next])) ++frame.prefetch_next;
    ++frame.prefetch_next;
  }
  while (frame.prefetch_next < until) {
    if (cancel_ != nullptr && cancel_->canceled()) return;
    const platform::DirectoryEntry& entry = frame.entries[frame.prefetch_next++];
    if (!ahead_->walked(entry)) continue;
    std::string path = join(frame.path, entry.name);
    if (prefetched_.contains(path)) continue;  // started by the listing of this folder
    auto pending = list_ahead(ahead_, {path, frame.depth + 1, frame.folder, entry.name});
    prefetched_.emplace(std::move(path), std::move(pending));
  }
}

platform::Sys<platform::DirectoryListing> SearchWalk::take_listing(const Place& place, bool follow_link) {
  auto found = prefetched_.find(place.path);
  if (found == prefetched_.end()) return list_place(place, follow_link, cancel_);
  std::shared_ptr<Prefetched> pending = std::move(found->second);
  prefetched_.erase(found);
  ahead_->waiting.fetch_sub(1, std::memory_order_relaxed);
  int expected = Prefetched::Pending;
  if (pending->state.compare_exchange_strong(expected, Prefetched::Taken)) {
    return list_place(place, follow_link, cancel_);
  }
  std::unique_lock lock(pending->mutex);
  pending->done.wait(lock, [&] { return pending->state.load() == Prefetched::Done; });
  for (auto& [child, started] : pending->children) prefetched_.emplace(std::move(child), std::move(started));
  return std::move(pending->listing);
}

std::optional<SearchWalk::RawResult> SearchWalk::enter_folder(Place place, bool follow_link) {
  auto listing = take_listing(place, follow_link);
  if (!listing) {
    return RawError{std::move(place.path), platform::error_kind(listing.error()) == platform::ErrorKind::IsLink};
  }
  stack_.push_back({std::move(place.path), std::move(listing->entries), std::move(listing->folder), 0, place.depth,
                    listing->error});
  prefetch_subfolders(stack_.back());
  return std::nullopt;
}

std::optional<SearchWalk::RawResult> SearchWalk::next_raw() {
  if (descend_) {
    Place place = std::move(*descend_);
    descend_.reset();
    if (auto failed = enter_folder(std::move(place), false)) return failed;
  }
  for (;;) {
    if (stack_.empty()) {
      if (next_root_ >= roots_.size()) return std::nullopt;
      std::string root = roots_[next_root_++];
      auto kind = platform::path_kind(root);
      if (!kind) return RawError{std::move(root), platform::error_kind(kind.error()) == platform::ErrorKind::IsLink};
      if (*kind != platform::EntryKind::Folder) return RawEntry{std::move(root), {}, *kind};
      if (!max_depth_ || *max_depth_ > 0) {
        if (auto failed = enter_folder({root, 0, {}, {}}, true)) return failed;
      }
      return RawEntry{std::move(root), {}, platform::EntryKind::Folder};
    }
    Frame& frame = stack_.back();
    if (frame.prefetch_next < frame.entries.size() && frame.prefetch_next < frame.next + prefetch_window / 2) {
      prefetch_subfolders(frame);
    }
    if (frame.next >= frame.entries.size()) {
      const int error = frame.error;
      std::string path = std::move(frame.path);
      stack_.pop_back();
      if (error != 0) return RawError{std::move(path), platform::error_kind(error) == platform::ErrorKind::IsLink};
      continue;
    }
    const platform::DirectoryEntry& entry = frame.entries[frame.next++];
    if (!include_hidden_ && hidden(entry.name)) continue;
    const std::size_t depth = frame.depth + 1;
    if (entry.kind == platform::EntryKind::Folder) {
      if (exclude_directories_.pattern_count() > 0 && exclude_directories_.matches(text_of(entry.name))) continue;
      std::string path = join(frame.path, entry.name);
      if (!max_depth_ || depth < *max_depth_) descend_ = Place{path, depth, frame.folder, entry.name};
      return RawEntry{std::move(path), {}, entry.kind};
    }
    return RawEntry{join(frame.path, entry.name), entry.name, entry.kind, frame.folder};
  }
}

std::optional<WalkItem> SearchWalk::visit_walk_entry(RawResult result) {
  if (auto* error = std::get_if<RawError>(&result)) {
    return skipped(std::move(error->path),
                   error->link_loop ? skip_reason::folder_link_loop : skip_reason::folder_unreadable);
  }
  RawEntry& entry = std::get<RawEntry>(result);
  if (entry.kind == platform::EntryKind::Folder || entry.kind == platform::EntryKind::Link) return std::nullopt;
  if (include_.pattern_count() > 0 || exclude_.pattern_count() > 0) {
    const std::string name = text_of(entry.name.empty() ? last_component(entry.path) : entry.name);
    if (include_.pattern_count() > 0 && !include_.matches(name)) return std::nullopt;
    if (exclude_.matches(name)) return std::nullopt;
  }
  std::string name(entry.folder ? entry.name : std::string_view());
  if (!targets_) return WalkFile{std::move(entry.path), entry.kind, std::move(entry.folder), std::move(name)};
  auto canonical = platform::canonical_path(entry.path);
  if (!canonical) return skipped(std::move(entry.path), skip_reason::no_access);
  if (!handed_out_.insert(*canonical).second) return std::nullopt;
  auto shown = documents::display_path(*canonical);
  if (!shown) return skipped(std::move(*canonical), skip_reason::no_access);
  return WalkFile{std::move(*shown), entry.kind, std::move(entry.folder), std::move(name)};
}

std::optional<WalkItem> SearchWalk::next_walk_entry() {
  for (;;) {
    auto result = next_raw();
    if (!result) return std::nullopt;
    if (cancel_ != nullptr && cancel_->canceled()) {
      stopped_ = true;
      return std::nullopt;
    }
    if (auto item = visit_walk_entry(std::move(*result))) return item;
  }
}

std::optional<WalkItem> walk_step(SearchWalk& walk) {
  if (walk.stopped_) return std::nullopt;
  if (!walk.waiting_.empty()) {
    SkippedEntry entry = std::move(walk.waiting_.front());
    walk.waiting_.pop_front();
    return entry;
  }
  if (!walk.has_walk_) return std::nullopt;
  return walk.next_walk_entry();
}

}  // namespace bq::workspace
