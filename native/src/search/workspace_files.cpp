/*
 * Turns a workspace walk into a sorted list of paths; both entry points share one walk setup, and
 * the plain file list drops the skipped count and limit flag.
 */
#include "search/workspace_files.h"

#include <algorithm>

#include "documents/utf8.h"
#include "platform/directory.h"

namespace bq::workspace {

SymbolCandidates collect_workspace_paths(SearchWalk& walk) {
  SymbolCandidates out;
  while (out.paths.size() < max_workspace_paths) {
    auto item = walk_step(walk);
    if (!item) break;
    if (std::holds_alternative<SkippedEntry>(*item)) {
      ++out.unavailable;
      continue;
    }
    std::string& path = std::get<WalkFile>(*item).path;
    // A path that is not UTF-8 is left out without counting as unavailable or towards the limit.
    if (!documents::is_utf8(path)) continue;
    out.paths.push_back(std::move(path));
  }
  // Sorted only after the cut, so at the limit the walk's order decides which paths are kept.
  std::sort(out.paths.begin(), out.paths.end());
  // Also true when exactly 10,000 paths exist, as the loop ends without asking for another item.
  out.limit_reached = out.paths.size() >= max_workspace_paths;
  return out;
}

std::expected<SymbolCandidates, std::string> project_symbol_candidates(
    const std::string& root, const std::optional<std::vector<SearchTarget>>& targets) {
  // Given targets, even an empty list, skip this check of the root.
  if (!targets) {
    auto kind = platform::path_kind(root);
    if (root.empty() || !kind || *kind != platform::EntryKind::Folder) {
      return std::unexpected(std::string("Open a workspace folder first."));
    }
  }
  SearchScope scope;
  scope.targets = targets;
  auto walk = build_search_walker(scope, root, nullptr);
  if (!walk) return std::unexpected(walk.error());
  return collect_workspace_paths(*walk);
}

std::expected<std::vector<std::string>, std::string> workspace_files(
    const std::string& root, const std::optional<std::vector<SearchTarget>>& targets) {
  auto collected = project_symbol_candidates(root, targets);
  if (!collected) return std::unexpected(collected.error());
  return std::move(collected->paths);
}

}  // namespace bq::workspace
