// Bridge handlers of the workspace commands: workspace search, its
// cancellation, replacement preview and staging, and workspace file lists, with the readers and JSON of their records.
#pragma once

#include <string>
#include <string_view>

#include "bridge/args.h"
#include "bridge/command.h"
#include "compare/folder_compare.h"
#include "compare/folder_sync.h"
#include "search/replace_engine.h"
#include "search/replace_preview.h"
#include "search/search_request.h"
#include "search/workspace_files.h"
#include "search/workspace_search.h"

namespace bq::bridge {

// A scope from an object by key (other keys ignored), from an array of at most
// thirteen fields in declared order, or null for the default scope.
template <>
struct Reader<workspace::SearchScope> {
  static Read<workspace::SearchScope> read(const Json& value);
};

// A name, or an object whose only key is the name, with null as its value.
template <>
struct Reader<workspace::ResultMode> {
  static Read<workspace::ResultMode> read(const Json& value);
};

// {"kind": "file" | "folder", "path": ...}, or [kind, path].
template <>
struct Reader<workspace::SearchTarget> {
  static Read<workspace::SearchTarget> read(const Json& value);
};

// The five options by key (other keys ignored), or an array of the five values.
template <>
struct Reader<workspace::FolderOptions> {
  static Read<workspace::FolderOptions> read(const Json& value);
};

// A copy item by key (other keys ignored), or an array of its three or four values.
template <>
struct Reader<workspace::CopyItem> {
  static Read<workspace::CopyItem> read(const Json& value);
};

// Records of a running search (SearchResults), sent to the window that started it.
inline constexpr std::string_view search_results_event = "brightquill-search-results";

}  // namespace bq::bridge
