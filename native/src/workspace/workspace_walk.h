// The files a workspace operation looks at: a walk over a root folder or over
// chosen file and folder targets, filtered by the scope's hidden, depth,
// include, exclude and excluded-folder rules, with skipped entries for what
// cannot be reached. The walk knows nothing about what is done with a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

#include "platform/directory.h"
#include "workspace/glob_list.h"
#include "workspace/search_cancel.h"
#include "workspace/search_request.h"

namespace bq::workspace {

inline constexpr std::size_t max_listed_skipped = 50;

namespace skip_reason {
inline constexpr std::string_view target_unusable = "not found or no access";
inline constexpr std::string_view no_access = "no access";
inline constexpr std::string_view folder_unreadable = "folder can\u2019t be read";
inline constexpr std::string_view folder_link_loop = "folder link loop";
}  // namespace skip_reason

struct WalkFile {
  std::string path;
  // What the walk saw: a regular file, or a special one (FIFO, socket,
  // device) that must never be opened.
  platform::EntryKind kind = platform::EntryKind::Regular;
  // The folder it lies in, kept open, and its name there; no folder when the
  // file is a root or the walk could not keep its folder open.
  std::shared_ptr<const platform::Folder> folder;
  std::string name;
};

// What a walk is asked to do: the part of a search scope that decides which
// entries it yields.
struct WalkSettings {
  std::string include;
  std::string exclude;
  std::string exclude_directories;
  bool include_hidden = false;
  bool top_level_only = false;
  std::optional<std::vector<SearchTarget>> targets;

  WalkSettings() = default;
  // The walk's part of a search scope.
  WalkSettings(const SearchScope& scope);  // NOLINT(google-explicit-constructor)
};

// Folders listed ahead of the walk, per folder being walked: enough to keep
// the helpers busy, bounded whatever the number of subfolders. A folder
// listed ahead has its own first subfolders listed ahead in turn, while at
// most `prefetch_limit` listings wait for the walk.
inline constexpr std::size_t prefetch_window = 32;
inline constexpr int prefetch_limit = 96;

// Runs a job on another thread; with it, folders are listed a step ahead of
// the walk, which still yields exactly the same items in the same order.
using ListingPrefetch = std::function<void(std::function<void()>)>;

struct SkippedEntry {
  std::optional<std::string> path;
  std::string_view reason;
};

using WalkItem = std::variant<WalkFile, SkippedEntry>;

struct SkippedFile {
  std::string relative;
  std::string reason;
  bool operator==(const SkippedFile&) const = default;
};

// Everything skipped is counted; the first 50 are listed.
struct SkippedTally {
  std::uint64_t count = 0;
  std::vector<SkippedFile> listed;
};

class SearchWalk {
 public:
  SearchWalk(SearchWalk&&) = default;
  SearchWalk& operator=(SearchWalk&&) = default;

 private:
  friend std::expected<SearchWalk, std::string> build_search_walker(const WalkSettings&, const std::string&,
                                                                     const SearchGuard*, ListingPrefetch);
  friend std::optional<WalkItem> walk_step(SearchWalk&);
  SearchWalk() = default;

  // One result of the directory walk: an entry, or a folder that failed.
  struct RawEntry {
    std::string path;
    std::string_view name;  // empty for a root: its name is taken from the path
    platform::EntryKind kind = platform::EntryKind::Regular;
    std::shared_ptr<const platform::Folder> folder;  // the walked folder it lies in
  };
  struct RawError {
    std::string path;
    bool link_loop = false;
  };
  using RawResult = std::variant<RawEntry, RawError>;

  struct Frame {
    std::string path;
    std::vector<platform::DirectoryEntry> entries;
    std::shared_ptr<const platform::Folder> folder;  // kept open for the reads of its files
    std::size_t next = 0;
    std::size_t depth = 0;
    int error = 0;  // a read failure after the entries
    std::size_t prefetch_next = 0;  // the next entry to consider listing ahead
  };

  // A folder to list: its path, and when known its parent, kept open, and
  // its name there, so that it is opened without looking its path up again.
  struct Place {
    std::string path;
    std::size_t depth = 0;
    std::shared_ptr<const platform::Folder> parent;
    std::string name;
  };

  static platform::Sys<platform::DirectoryListing> list_place(const Place& place, bool follow_link,
                                                              const SearchGuard* cancel);

  struct Prefetched;
  struct Ahead;
  static std::shared_ptr<Prefetched> list_ahead(const std::shared_ptr<Ahead>& ahead, Place place);
  void prefetch_subfolders(Frame& frame);
  platform::Sys<platform::DirectoryListing> take_listing(const Place& place, bool follow_link);
  std::optional<RawResult> next_raw();
  std::optional<RawResult> enter_folder(Place place, bool follow_link);
  std::optional<WalkItem> next_walk_entry();
  std::optional<WalkItem> visit_walk_entry(RawResult result);

  std::deque<SkippedEntry> waiting_;
  bool has_walk_ = false;
  std::vector<std::string> roots_;
  std::size_t next_root_ = 0;
  std::vector<Frame> stack_;
  std::optional<Place> descend_;  // a folder to list before the next entry
  GlobList include_;
  GlobList exclude_;
  GlobList exclude_directories_;
  bool include_hidden_ = false;
  std::optional<std::size_t> max_depth_;
  bool targets_ = false;
  std::unordered_set<std::string> handed_out_;
  const SearchGuard* cancel_ = nullptr;
  bool stopped_ = false;
  ListingPrefetch prefetch_;
  std::unordered_map<std::string, std::shared_ptr<Prefetched>> prefetched_;
  std::shared_ptr<Ahead> ahead_;  // shared with the listings in flight
};

// Compiles the glob lists, resolves the targets and sets up the walk. Without
// a cancel guard the walk cannot be stopped.
std::expected<SearchWalk, std::string> build_search_walker(const WalkSettings& settings, const std::string& root,
                                                           const SearchGuard* cancel, ListingPrefetch prefetch = {});

// The next item, or nothing at the end (and for ever after a cancel).
std::optional<WalkItem> walk_step(SearchWalk& walk);

// Counts one skipped entry and lists it while fewer than 50 are listed.
void record_skipped_entry(SkippedTally& tally, const std::optional<std::string>& path, std::string_view root,
                          std::string_view reason);

// "Path is not valid Unicode.": the text of a path that cannot become text.
std::string require_unicode_path();

// The path with the leading components of `root` removed, "" when equal, the
// whole path when it does not lie under root; invalid UTF-8 becomes U+FFFD.
std::string relative_path(std::string_view path, std::string_view root);

}  // namespace bq::workspace
