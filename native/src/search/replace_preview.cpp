/*
 * Runs a replacement over a workspace as a trial and lists the files it would change.
 * preview_workspace_replacement compiles the pattern once, steps through the walk and gives each
 * file to examine, which stamps, reads and decodes it and replaces in memory. A file that cannot
 * be handled adds to the skipped count and does not end the walk; one whose text would stay the
 * same leaves no trace. The list is cut at max_preview_files and sorted at the end.
 */
#include "search/replace_preview.h"

#include <algorithm>
#include <memory>
#include <span>

#include "documents/file_stamp.h"
#include "documents/paths.h"
#include "platform/file_reads.h"
#include "search/replace_engine.h"
#include "search/search_read.h"
#include "search/workspace_search.h"
#include "search/workspace_walk.h"

namespace bq::workspace {
namespace {

// Three outcomes: skipped, changed, or neither, when the file was read and would stay as it is.
struct Examined {
  bool skipped = false;
  std::optional<ReplacementFile> changed;
};

// Reads, decodes and replaces in one walked file.
Examined examine(const std::string& path, platform::EntryKind kind, const PreviewRequest& request,
                 const SearchPattern& pattern, bool across, const LegacyPaths& legacy,
                 std::vector<unsigned char>& buffer) {
  Examined skip{true, std::nullopt};
  if (kind == platform::EntryKind::Special) return skip;
  auto canonical = platform::canonical_path(path);
  if (!canonical) return skip;
  auto shown = documents::display_path(*canonical);
  if (!shown) return skip;

  auto file = documents::open_shared_read(path);
  if (!file) return skip;
  auto stamp = documents::stamp_handle(*file);
  if (!stamp) return skip;
  auto got = platform::read_up_to(*file, std::span<unsigned char>(buffer.data(), buffer.size()));
  file->close();
  if (!got || *got > max_search_file_size) return skip;
  // The stamp taken from the open file before the read must still be that of the path after it.
  // This ties the stamp handed back to the text that was counted; a file whose stamp changed in
  // between is skipped.
  auto again = documents::stamp_path(path);
  if (!again || *again != *stamp) return skip;

  const SearchScope& scope = request.scope;
  auto decoded = decode_search_text(documents::ByteView(buffer.data(), *got), scope, *shown, legacy);
  if (!decoded) return skip;
  const bool special = scope.special_replacement.has_value();
  if (!text_has_match(decoded->text, pattern, across, special)) return {};
  auto replaced =
      replace_in_text(decoded->text, pattern, request.replacement, request.regex, across, scope.special_replacement);
  if (!replaced) return skip;
  // Matches replaced by their own text change nothing, so such a file is not listed although it
  // has matches.
  if (replaced->text == decoded->text) return {};
  auto encoded = documents::encode_text(replaced->text, decoded->encoding);
  // replace_in_text limited the UTF-8 size; the limit applies again to the bytes in the file's own
  // encoding.
  if (!encoded || encoded->size() > max_replacement_size) return skip;
  return {false, ReplacementFile{std::move(*shown), relative_path(path, request.root), std::move(*stamp),
                                 replaced->count, decoded->encoding}};
}

}  // namespace

std::expected<ReplacementPreview, std::string> preview_workspace_replacement(const PreviewRequest& request) {
  const SearchScope& scope = request.scope;
  const bool special = scope.special_replacement.has_value();
  const bool across = replaces_across_lines(request.query, scope.across_lines, special);
  auto pattern =
      build_search_regex(request.query, request.regex, request.case_sensitive, scope.whole_word, across, special);
  if (!pattern) return std::unexpected(pattern.error());
  const LegacyPaths legacy(request.legacy_paths.begin(), request.legacy_paths.end());
  auto walk = build_search_walker(WalkSettings(scope), request.root, nullptr);
  if (!walk) return std::unexpected(walk.error());

  ReplacementPreview preview;
  // One byte over the limit shows a file that is too large.
  std::vector<unsigned char> buffer(max_search_file_size + 1);
  while (auto item = walk_step(*walk)) {
    if (std::holds_alternative<SkippedEntry>(*item)) {
      ++preview.skipped;
      continue;
    }
    const WalkFile& file = std::get<WalkFile>(*item);
    Examined examined = examine(file.path, file.kind, request, *pattern, across, legacy, buffer);
    if (examined.skipped) {
      ++preview.skipped;
      continue;
    }
    if (!examined.changed) continue;
    // Tested only once another changed file turns up: exactly 500 are a full list, and the 501st
    // sets truncated.
    if (preview.files.size() >= max_preview_files) {
      preview.truncated = true;
      break;
    }
    preview.files.push_back(std::move(*examined.changed));
  }
  // The walk order decides which files are in a cut list; sorting only arranges them.
  std::stable_sort(preview.files.begin(), preview.files.end(),
                   [](const ReplacementFile& a, const ReplacementFile& b) { return a.relative < b.relative; });
  return preview;
}

}  // namespace bq::workspace
