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

// Writes the key "encoding" with the encoding's wire name.
void serialize_encoding_field(Json& record, documents::Encoding encoding);

Json search_result_json(const workspace::WorkspaceSearchResult& result);

// Records of a running search, sent to the window that started it: the
// request's identifier, "matches" and, for a search listing files, "files".
inline constexpr std::string_view search_results_event = "brightquill-search-results";
Json search_progress_json(const std::string& request_id, const workspace::SearchProgress& progress);
Json symbol_candidates_json(const workspace::SymbolCandidates& candidates);

Reply search_workspace(const Args& args, Context& context);
Reply workspace_files(const Args& args, Context& context);
Reply project_symbol_candidates(const Args& args, Context& context);
Reply cancel_workspace_search(const Args& args, Context& context);
Reply preview_workspace_replacement(const Args& args, Context& context);
Reply stage_replacement(const Args& args, Context& context);
Reply compare_folders(const Args& args, Context& context);
Reply copy_folder_files(const Args& args, Context& context);

Json replacement_preview_json(const workspace::ReplacementPreview& preview);
Json staged_replacement_json(const workspace::StagedReplacement& staged);
Json folder_comparison_json(const workspace::FolderComparison& comparison);

}  // namespace bq::bridge
