/*
 * Turns the JSON of the workspace commands into typed records and runs those commands in the
 * workspace layer. The readers check shape and content in one pass and stop at the first bad
 * value, whose reason text becomes the error. Folder options and copy items share one record
 * reader, while scopes, result modes and targets follow rules of their own. The handlers receive
 * typed arguments, supply progress events or pool threads where a command uses them, and wrap the
 * outcome as a reply.
 */
#include "bridge/commands_workspace.h"

#include <algorithm>
#include <thread>

#include <fmt/format.h>

#include "bridge/commands_documents.h"
#include "bridge/encoding_reader.h"
#include "bridge_args_workspace.h"
#include "bridge_writers.h"
#include "compare/binary_compare.h"
#include "search/search_cancel.h"

namespace bq::bridge {
namespace {

using workspace::ResultMode;
using workspace::SearchScope;
using workspace::SearchTarget;

// These names appear in failure texts as what the reader expected to find.
constexpr std::string_view scope_name = "struct SearchScope";
constexpr std::string_view target_name = "internally tagged enum SearchTarget";
constexpr std::string_view variant_identifier = "variant identifier";

// Reads `value` with the reader of `As` into `into`; answers the reason of a failure.
template <class As, class T>
std::optional<std::string> take_as(const Json& value, T& into) {
  // An empty answer means success, the reverse of `Read`, so callers can write `if (auto error =
  // ...)`. `into` is assigned only after the read succeeded and keeps its earlier value on
  // failure.
  auto read = Reader<As>::read(value);
  if (!read) return read.error();
  into = std::move(*read);
  return std::nullopt;
}

// Picks the reader from the member's own type; `take_as` is called directly where another reader
// is wanted, as with `Path`.
template <class T>
std::optional<std::string> take(const Json& value, T& into) {
  return take_as<T>(value, into);
}

// One bad encoding refuses the whole map, so a caller gets either every entry or none.
Read<std::map<std::string, documents::Encoding, std::less<>>> read_encodings(const Json& value) {
  if (!value.is_object()) return std::unexpected(reason::invalid_type(value, "a map"));
  std::map<std::string, documents::Encoding, std::less<>> out;
  for (const auto& [key, item] : value.items()) {
    auto encoding = Reader<documents::Encoding>::read(item);
    if (!encoding) return std::unexpected(encoding.error());
    out[key] = *encoding;
  }
  return out;
}

// Reads the field with declared index `field` of a scope.
std::optional<std::string> read_scope_field(std::size_t field, const Json& value, SearchScope& scope) {
  // The case numbers are positions in `search_scope_keys`: the array form passes its index and the
  // object form the position of the key it found. Reordering that table without this switch would
  // put values into the wrong members. Both callers keep `field` below the number of keys, so the
  // default case stands for the last one.
  switch (field) {
    case 0: return take(value, scope.include);
    case 1: return take(value, scope.exclude);
    case 2: return take(value, scope.exclude_directories);
    case 3: return take(value, scope.include_hidden);
    case 4: return take(value, scope.top_level_only);
    case 5: return take(value, scope.whole_word);
    case 6: return take(value, scope.across_lines);
    case 7: return take(value, scope.special_replacement);
    case 8: return take(value, scope.request_id);
    case 9: return take(value, scope.result_mode);
    case 10: {
      auto encodings = read_encodings(value);
      if (!encodings) return encodings.error();
      scope.encodings = std::move(*encodings);
      return std::nullopt;
    }
    case 11: return take(value, scope.fallback_encoding);
    default: return take(value, scope.targets);
  }
}

Read<SearchTarget::Kind> read_target_kind(const Json& value) {
  if (!value.is_string()) return std::unexpected(reason::invalid_type(value, variant_identifier));
  auto index = read_variant(value, {"file", "folder"});
  if (!index) return std::unexpected(index.error());
  // The index is cast straight to the kind, so the names above must stay in the order of the
  // enumerators.
  return static_cast<SearchTarget::Kind>(*index);
}

std::string_view variant_record(SearchTarget::Kind kind) {
  return kind == SearchTarget::Kind::File ? "struct variant SearchTarget::File" : "struct variant SearchTarget::Folder";
}

constexpr std::string_view folder_options_name = "struct FolderOptions";
constexpr std::string_view copy_item_name = "struct CopyItem";

// The case numbers follow `folder_option_keys`, with the compare method as the remaining one. The
// method has no reader of its own here: its name is looked up in `compare_method_names` and the
// index becomes the enumerator, so that table and the enum must agree in order.
std::optional<std::string> read_folder_option(std::size_t field, const Json& value, workspace::FolderOptions& options) {
  switch (field) {
    case 0: return take(value, options.recursive);
    case 1: return take(value, options.include);
    case 2: return take(value, options.exclude);
    case 3: return take(value, options.exclude_directories);
    default: {
      const std::vector<std::string_view> names(std::begin(workspace::compare_method_names),
                                                std::end(workspace::compare_method_names));
      auto index = read_variant(value, names);
      if (!index) return index.error();
      options.method = static_cast<workspace::CompareMethod>(*index);
      return std::nullopt;
    }
  }
}

// The case numbers follow `copy_item_keys`; the default case is the destination stamp, the one
// field a caller may leave out.
std::optional<std::string> read_copy_field(std::size_t field, const Json& value, workspace::CopyItem& item) {
  switch (field) {
    case 0: return take_as<Path>(value, item.relative);
    case 1: return take(value, item.rightward);
    case 2: return take(value, item.source_stamp);
    default: return take(value, item.destination_stamp);
  }
}

// A record by key with every listed key required unless `optional_from`, or a
// sequence of its values in key order.
template <class T, std::size_t N, class Field>
Read<T> read_fixed_record(const Json& value, const std::string_view (&keys)[N], std::size_t optional_from,
                          std::string_view name, Field read_field) {
  // Fields that are not given keep the value `T` starts with.
  T out;
  if (value.is_array()) {
    // The array form can only drop values from its end. With four keys and `optional_from` 3, as
    // for a copy item, three or four values pass, while two are refused with a text that names 4
    // elements.
    if (value.size() < optional_from || value.size() > N) {
      return std::unexpected(reason::invalid_length(value.size(), fmt::format("{} with {} elements", name, N)));
    }
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (auto error = read_field(i, value[i], out)) return std::unexpected(*error);
    }
    return out;
  }
  if (!value.is_object()) return std::unexpected(reason::invalid_type(value, name));
  for (std::size_t i = 0; i < N; ++i) {
    auto it = value.find(keys[i]);
    if (it == value.end()) {
      // Only a missing key is skipped. A key that is present with null still goes to its reader,
      // which decides whether null is allowed.
      if (i >= optional_from) continue;
      return std::unexpected(reason::missing_field(keys[i]));
    }
    if (auto error = read_field(i, *it, out)) return std::unexpected(*error);
  }
  return out;
}

}  // namespace

// The stamp goes out in its text form; the members the decision alone uses stay behind.
Read<workspace::FolderOptions> Reader<workspace::FolderOptions>::read(const Json& value) {
  // With `optional_from` at 5, the count of the options, none of them may be missing in either
  // form.
  return read_fixed_record<workspace::FolderOptions>(value, workspace::folder_option_keys, 5, folder_options_name,
                                                     read_folder_option);
}

Read<workspace::CopyItem> Reader<workspace::CopyItem>::read(const Json& value) {
  return read_fixed_record<workspace::CopyItem>(value, workspace::copy_item_keys, 3, copy_item_name, read_copy_field);
}

Read<SearchScope> Reader<SearchScope>::read(const Json& value) {
  SearchScope scope;
  if (value.is_null()) return scope;
  if (value.is_array()) {
    // A shorter array is fine: the fields after its last value keep their defaults. Only surplus
    // values are refused.
    if (value.size() > workspace::search_scope_keys.size()) {
      return std::unexpected(reason::invalid_length(value.size(), "fewer elements in array"));
    }
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (auto error = read_scope_field(i, value[i], scope)) return std::unexpected(*error);
    }
    return scope;
  }
  if (!value.is_object()) return std::unexpected(reason::invalid_type(value, scope_name));
  // Fields are read in the order the object gives them; unknown keys are ignored.
  for (const auto& [key, item] : value.items()) {
    const auto& keys = workspace::search_scope_keys;
    auto it = std::find(keys.begin(), keys.end(), key);
    if (it == keys.end()) continue;
    // The distance from the start of the key table is the declared index, so the object form and
    // the array form share one field reader.
    if (auto error = read_scope_field(static_cast<std::size_t>(it - keys.begin()), item, scope)) {
      return std::unexpected(*error);
    }
  }
  return scope;
}

Read<ResultMode> Reader<ResultMode>::read(const Json& value) {
  const std::vector<std::string_view> names(workspace::result_mode_names.begin(), workspace::result_mode_names.end());
  if (value.is_string()) {
    auto index = read_variant(value, names);
    if (!index) return std::unexpected(index.error());
    return static_cast<ResultMode>(*index);
  }
  if (value.is_object()) {
    // An empty object is refused here too, which makes the `begin()` calls below valid.
    if (value.size() != 1) return std::unexpected(reason::invalid_value(value, "map with a single key"));
    // The key is wrapped in a JSON string because `read_variant` takes a JSON value. The name is
    // checked before its value, so an unknown name with a value other than null is reported as an
    // unknown name.
    auto index = read_variant(Json(value.begin().key()), names);
    if (!index) return std::unexpected(index.error());
    if (!value.begin().value().is_null()) return std::unexpected(reason::invalid_type(value.begin().value(), "unit"));
    return static_cast<ResultMode>(*index);
  }
  return std::unexpected(reason::invalid_type(value, variant_identifier));
}

Read<SearchTarget> Reader<SearchTarget>::read(const Json& value) {
  SearchTarget target;
  if (value.is_array()) {
    if (value.empty()) return std::unexpected(reason::invalid_length(0, target_name));
    // The kind is read before the length is checked, because the length text names the variant.
    // `["folder"]` leaves 0 fields after the tag and fails with "struct variant
    // SearchTarget::Folder with 1 element" as the expected form.
    auto kind = read_target_kind(value[0]);
    if (!kind) return std::unexpected(kind.error());
    target.kind = *kind;
    const std::size_t fields = value.size() - 1;
    if (fields != 1) {
      return std::unexpected(reason::invalid_length(fields, std::string(variant_record(*kind)) + " with 1 element"));
    }
    if (auto error = take_as<Path>(value[1], target.path)) return std::unexpected(*error);
    return target;
  }
  if (!value.is_object()) return std::unexpected(reason::invalid_type(value, target_name));
  auto kind_field = value.find("kind");
  if (kind_field == value.end()) return std::unexpected(reason::missing_field("kind"));
  // A bad kind is reported before a missing path, whatever order the object gives its keys in.
  auto kind = read_target_kind(*kind_field);
  if (!kind) return std::unexpected(kind.error());
  target.kind = *kind;
  auto path_field = value.find("path");
  if (path_field == value.end()) return std::unexpected(reason::missing_field("path"));
  if (auto error = take_as<Path>(*path_field, target.path)) return std::unexpected(*error);
  return target;
}

Reply search_workspace(SearchWorkspaceArgs request, Context& context) {
  // Results reach the calling window as they are committed, under the
  // request's identifier; the answer still holds them all.
  if (context.app.shell != nullptr && request.scope.request_id) {
    // The callback is set only when a shell exists and the request carries an identifier, since
    // the page needs the identifier to match the records to its search. Window and identifier are
    // captured by value, so the callback does not depend on `context` or on the request it is
    // stored in.
    request.progress = [shell = context.app.shell, window = context.window,
                        id = *request.scope.request_id](const workspace::SearchProgress& progress) {
      shell->emit_to(window, search_results_event, write_record(SearchResults{id, progress.matches, progress.files}));
    };
  }
  // Files are read and matched on up to twelve threads of the blocking pool.
  app::Runtime& runtime = context.app.runtime;
  workspace::SearchThreads threads;
  // The calling thread counts as one of the twelve, hence the subtraction: 8 hardware threads give
  // 7 helpers and 32 give 11. `hardware_concurrency` may return 0 when the number is unknown; the
  // clamp raises that to 1, which leaves 0 helpers instead of wrapping around.
  threads.helpers = std::clamp(std::thread::hardware_concurrency(), 1u, 12u) - 1;
  // The completion callback drops the failure text, so nothing about how a job ended comes back
  // through this call. The runtime is captured by reference and has to outlive the spawned jobs.
  threads.spawn = [&runtime](std::function<void()> job) { runtime.run_blocking(std::move(job), [](std::string) {}); };
  return answer(workspace::search_workspace(request, threads), record_json);
}

Reply workspace_files(WorkspaceFilesArgs args, Context&) {
  return answer(workspace::workspace_files(args.root, args.targets));
}

Reply project_symbol_candidates(ProjectSymbolCandidatesArgs args, Context&) {
  return answer(workspace::project_symbol_candidates(args.root, args.targets), record_json);
}

Reply cancel_workspace_search(CancelWorkspaceSearchArgs args, Context&) {
  // The reply is a plain null and does not tell whether a search was running under this
  // identifier.
  workspace::cancel_search(args.request_id);
  return Json(nullptr);
}

Reply preview_workspace_replacement(PreviewWorkspaceReplacementArgs args, Context&) {
  return answer(workspace::preview_workspace_replacement(args), record_json);
}

Reply stage_replacement(StageReplacementArgs args, Context&) {
  return answer(workspace::stage_replacement(args), record_json);
}

Reply compare_folders(CompareFoldersArgs args, Context& context) {
  // The byte comparer and the pool helpers are passed in as arguments, so the folder comparison
  // gets both from the bridge.
  return answer(workspace::compare_folders(args.left, args.right, args.options, args.request_id,
                                           large::same_bytes_comparer(), blocking_pool_helpers(context)),
                record_json);
}

Reply copy_folder_files(CopyFolderFilesArgs args, Context& context) {
  return answer(workspace::copy_folder_files(args.left, args.right, args.items, blocking_pool_helpers(context)),
                record_json);
}

}  // namespace bq::bridge
