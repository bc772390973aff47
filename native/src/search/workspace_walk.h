// The files a workspace operation looks at: a walk over a root folder or over
// chosen file and folder targets, filtered by the scope's hidden, depth,
// include, exclude and excluded-folder rules, with skipped entries for what
// cannot be reached. The walk knows nothing about what is done with a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/directory.h"
#include "search/search_cancel.h"
#include "search/search_request.h"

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

class OrderedWalk;

// The walk on the calling thread alone, one item at a time.
class SearchWalk {
 public:
  SearchWalk(SearchWalk&&) noexcept;
  SearchWalk& operator=(SearchWalk&&) noexcept;
  ~SearchWalk();

 private:
  friend std::expected<SearchWalk, std::string> build_search_walker(const WalkSettings&, const std::string&,
                                                                    const SearchGuard*);
  friend std::optional<WalkItem> walk_step(SearchWalk&);
  explicit SearchWalk(std::unique_ptr<OrderedWalk> walk);
  std::unique_ptr<OrderedWalk> walk_;
};

// Compiles the glob lists, resolves the targets and sets up the walk. Without
// a cancel guard the walk cannot be stopped.
std::expected<SearchWalk, std::string> build_search_walker(const WalkSettings& settings, const std::string& root,
                                                           const SearchGuard* cancel);

// The next item, or nothing at the end (and for ever after a cancel).
std::optional<WalkItem> walk_step(SearchWalk& walk);

// Counts one skipped entry and lists it while fewer than 50 are listed.
void record_skipped_entry(SkippedTally& tally, const std::optional<std::string>& path, std::string_view root,
                          std::string_view reason);

// The text of a name or path: invalid UTF-8 becomes U+FFFD.
std::string name_text(std::string_view bytes);

// The path with the leading components of `root` removed, "" when equal, the
// whole path when it does not lie under root; invalid UTF-8 becomes U+FFFD.
std::string relative_path(std::string_view path, std::string_view root);

}  // namespace bq::workspace
