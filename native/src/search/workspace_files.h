// The files of a workspace for "Go to file" and the project's symbol index:
// the workspace walk with default rules, without reading any file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "search/search_request.h"
#include "search/workspace_walk.h"

namespace bq::workspace {

inline constexpr std::size_t max_workspace_paths = 10000;

struct SymbolCandidates {
  std::vector<std::string> paths;  // ascending byte order
  std::uint64_t unavailable = 0;   // skipped walk entries
  bool limit_reached = false;
};

// Takes the walk's items until the end or 10,000 paths, then sorts the paths.
SymbolCandidates collect_workspace_paths(SearchWalk& walk);

std::expected<std::vector<std::string>, std::string> workspace_files(
    const std::string& root, const std::optional<std::vector<SearchTarget>>& targets);

std::expected<SymbolCandidates, std::string> project_symbol_candidates(
    const std::string& root, const std::optional<std::vector<SearchTarget>>& targets);

}  // namespace bq::workspace
