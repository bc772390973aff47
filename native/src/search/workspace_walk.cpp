/*
 * Turns scope settings into a walk that yields one item per call, and gives paths the text shown
 * in results. build_search_walker starts an OrderedWalk and wraps it in a SearchWalk, which
 * walk_step then advances. Skipped entries go through record_skipped_entry, which shortens their
 * paths with relative_path.
 */
#include "search/workspace_walk.h"

#include <algorithm>

#include "documents/utf8.h"
#include "search/ordered_walk.h"

namespace bq::workspace {
namespace {

// Path components as a path library sees them: repeated separators and "."
// dropped, except a "." that begins a relative path.
struct Components {
  bool absolute = false;
  bool leading_dot = false;
  std::vector<std::string_view> parts;
};

// Splits without copying, so the parts point into `path` and must not outlive it. A ".." is kept
// as an ordinary part, never resolved.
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

}  // namespace

std::string name_text(std::string_view bytes) {
  return documents::is_utf8(bytes) ? std::string(bytes) : documents::lossy_utf8(bytes);
}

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

// Compares raw bytes and replaces invalid UTF-8 only in the result, so two different invalid names
// are not taken as equal. For example, "/a//b/./c" under "/a/b/" gives "c".
std::string relative_path(std::string_view path, std::string_view root) {
  // The common case, a walked path under a plain root, needs no splitting.
  if (path.size() > root.size() + 1 && path.starts_with(root) && path[root.size()] == '/' && plain_path(root) &&
      plain_path(path)) {
    return name_text(path.substr(root.size() + 1));
  }
  const Components whole = components_of(path);
  const Components base = components_of(root);
  // The length test must come before std::equal, which reads as many parts from `whole` as `base`
  // has. "./a/b" under "a" differs in its leading dot, so the path comes back whole.
  if (whole.absolute != base.absolute || whole.leading_dot != base.leading_dot ||
      whole.parts.size() < base.parts.size() ||
      !std::equal(base.parts.begin(), base.parts.end(), whole.parts.begin())) {
    return name_text(path);
  }
  std::string out;
  for (std::size_t i = base.parts.size(); i < whole.parts.size(); ++i) {
    if (!out.empty()) out += '/';
    out.append(whole.parts[i]);
  }
  return name_text(out);
}

void record_skipped_entry(SkippedTally& tally, const std::optional<std::string>& path, std::string_view root,
                          std::string_view reason) {
  // Counted before the limit is checked, so the count stays exact once the list is full: 60
  // entries give a count of 60 and 50 listed.
  ++tally.count;
  if (tally.listed.size() >= max_listed_skipped) return;
  tally.listed.push_back({path ? relative_path(*path, root) : std::string("(a file or folder)"), std::string(reason)});
}

WalkSettings::WalkSettings(const SearchScope& scope)
    : include(scope.include),
      exclude(scope.exclude),
      exclude_directories(scope.exclude_directories),
      include_hidden(scope.include_hidden),
      top_level_only(scope.top_level_only),
      targets(scope.targets) {}

SearchWalk::SearchWalk(std::unique_ptr<OrderedWalk> walk) : walk_(std::move(walk)) {}
SearchWalk::SearchWalk(SearchWalk&&) noexcept = default;
SearchWalk& SearchWalk::operator=(SearchWalk&&) noexcept = default;
// Defaulted here rather than in the header, where OrderedWalk is incomplete and unique_ptr could
// not delete it.
SearchWalk::~SearchWalk() = default;

std::expected<SearchWalk, std::string> build_search_walker(const WalkSettings& scope, const std::string& root,
                                                           const SearchGuard* cancel) {
  // A failed start passes its error text on unchanged, and no SearchWalk is made.
  auto walk = OrderedWalk::start(scope, root, cancel);
  if (!walk) return std::unexpected(walk.error());
  return SearchWalk(std::move(*walk));
}

std::optional<WalkItem> walk_step(SearchWalk& walk) {
  auto item = walk.walk_->next();
  if (!item) return std::nullopt;
  return std::move(item->item);
}

}  // namespace bq::workspace
