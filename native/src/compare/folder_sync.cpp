/*
 * Copies chosen files between two folder trees, each item in its own direction, and goes ahead
 * only while source and destination still match the stamps the item carries. The whole plan is
 * checked first, then each item passes through two stages: prepare fills a temporary file in the
 * destination's folder, and place checks the destination again and moves the temporary over it.
 * Both stages walk the parent folders from a canonical root, so a path that leads outside that
 * root is refused. A fault in the plan fails the whole call, while a fault in one item is reported
 * in that item's outcome.
 */
#include "compare/folder_sync.h"

#include <set>

#include <fmt/format.h>

#include "compare/folder_compare.h"
#include "documents/bulk_write.h"
#include "documents/paths.h"
#include "documents/safe_write.h"
#include "platform/errors.h"
#include "platform/file_system.h"

namespace bq::workspace {
namespace {

std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }
std::string os_text(const platform::SystemError& error) { return error.text(); }

// Keeps empty pieces, so "a//b" gives "a", "", "b" and an empty text gives one empty piece. The
// result therefore has at least one piece, which check_copy_parents needs for back(). The pieces
// are views into `relative` and must not outlive its text.
std::vector<std::string_view> split_plan_path(std::string_view relative) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = relative.find('/', start);
    pieces.push_back(relative.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return pieces;
}

// Component by component: `inner` is `outer` or lies below it.
bool within(std::string_view inner, std::string_view outer) {
  if (!inner.starts_with(outer)) return false;
  // The character after the prefix decides: "/data/ab" starts with "/data/a" but is not below it,
  // while "/data/a/b" is. A root of "/" already ends with the separator. The index is in range
  // because inner is longer than outer by then.
  return inner.size() == outer.size() || outer.ends_with('/') || inner[outer.size()] == '/';
}

std::expected<std::string, std::string> canonical_root(const std::string& path) {
  auto canonical = platform::canonical_path(path);
  if (!canonical) return fail(os_text(canonical.error()));
  return std::move(*canonical);
}

// A new file's mode with the source's execute bits, so copied scripts still run.
std::uint32_t copy_mode(const platform::FileInfo& source) {
  // With a mask of 022, a source of 0755 gives 0777 and then 0755, and a source of 0600 gives
  // 0644. Read and write bits come from the mask, not from the source.
  return (0666 | (source.permission_bits() & 0111)) & ~platform::creation_mask();
}

// Step 5 and 11 of an item: the destination is still what the comparison saw.
std::optional<std::string> destination_unchanged(const std::string& path, const CopyItem& item) {
  auto now = stamp_plan_path(path);
  if (!now) return now.error();
  // An empty stamp stands for "no file", so an item that expected a free name also fails here once
  // a file has appeared.
  if (*now != item.destination_stamp) return std::string(destination_changed_text);
  return std::nullopt;
}

}  // namespace

// Accepts "a/b.txt" and refuses "/a", "a/", "a//b" and "../a", since each of these yields an empty
// or dotted piece.
bool valid_plan_relative(std::string_view relative) {
  if (relative.empty()) return false;
  for (std::string_view piece : split_plan_path(relative)) {
    if (piece.empty() || piece == "." || piece == "..") return false;
  }
  return true;
}

std::string plan_key(std::string_view relative) { return fold_name(relative); }

std::expected<std::pair<std::string, std::string>, std::string> check_copy_plan(const std::string& left,
                                                                                const std::string& right,
                                                                                const std::vector<CopyItem>& items) {
  if (items.size() > copy_plan_limit) return fail(plan_too_long_text);
  auto left_root = canonical_root(left);
  if (!left_root) return std::unexpected(left_root.error());
  auto right_root = canonical_root(right);
  if (!right_root) return std::unexpected(right_root.error());
  // Tested both ways, because either root may contain the other; equal roots are refused too.
  // Comparing text is enough only because both paths are canonical.
  if (within(*left_root, *right_root) || within(*right_root, *left_root)) return fail(overlapping_roots_text);
  for (const std::string* root : {&*left_root, &*right_root}) {
    auto info = platform::path_info(*root);
    if (!info || !info->folder()) return fail(roots_gone_text);
  }
  std::set<std::string> keys;
  for (const CopyItem& item : items) {
    if (!valid_plan_relative(item.relative)) return fail(invalid_relative_text);
    // The key ignores both case and direction: "A.txt" and "a.txt" collide, and so does one name
    // copied rightward and leftward in the same plan.
    if (!keys.insert(plan_key(item.relative)).second) return fail(duplicate_item_text);
  }
  return std::pair{std::move(*left_root), std::move(*right_root)};
}

// Checks the parents from the top down and returns the full path of the last piece, which itself
// is neither created nor looked at. `root` must be canonical, as within compares text. For "a.txt"
// the loop does not run and the result is simply root plus the name.
std::expected<std::string, std::string> check_copy_parents(const std::string& root, const std::string& relative,
                                                           bool create) {
  const std::vector<std::string_view> pieces = split_plan_path(relative);
  std::string path = root;
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
    path = documents::join_path(path, pieces[i]);
    if (create) {
      // An existing folder is fine, since parallel items may share parents. Whether the existing
      // entry really is a folder is settled just below.
      if (auto made = platform::make_folder(path); !made && made.error().kind() != platform::ErrorKind::Exists)
        return fail(os_text(made.error()));
    }
    auto info = platform::link_info(path);
    if (!info) return fail(os_text(info.error()));
    if (!info->folder()) return fail(containing_path_text);
    auto canonical = platform::canonical_path(path);
    if (!canonical) return fail(os_text(canonical.error()));
    if (!within(*canonical, root)) return fail(outside_root_text);
  }
  return documents::join_path(path, pieces.back());
}

// An open that found a link or a folder where a file was expected.
bool not_a_file(const platform::SystemError& error) {
  return error.kind() == platform::ErrorKind::IsLink || error.kind() == platform::ErrorKind::IsFolder;
}

// The outer result carries failures, the inner optional tells whether a file exists. A parent that
// is not a folder counts as absence too, because nothing can exist below it.
std::expected<std::optional<documents::FileStamp>, std::string> stamp_plan_path(const std::string& path) {
  auto info = platform::link_info(path);
  if (!info) {
    if (auto kind = info.error().kind();
        kind == platform::ErrorKind::NotFound || kind == platform::ErrorKind::NotFolder)
      return std::optional<documents::FileStamp>();
    return fail(os_text(info.error()));
  }
  if (!info->regular()) return fail(plan_path_not_file_text);
  auto file = platform::open_for_reading(path, false);
  if (!file) {
    // The entry may have been swapped between the look above and this open, so the same answer is
    // given for both.
    if (not_a_file(file.error())) return fail(plan_path_not_file_text);
    return fail(os_text(file.error()));
  }
  auto stamp = documents::stamp_handle(*file);
  if (!stamp) return std::unexpected(stamp.error());
  return std::optional(std::move(*stamp));
}

std::expected<documents::TemporarySibling, std::string> prepare_plan_item(const std::string& source_root,
                                                                          const std::string& destination_root,
                                                                          const CopyItem& item) {
  auto source_path = check_copy_parents(source_root, item.relative, false);
  if (!source_path) return std::unexpected(source_path.error());
  auto before = stamp_plan_path(*source_path);
  if (!before) return std::unexpected(before.error());
  if (*before != item.source_stamp) return fail(source_changed_text);

  auto source = platform::open_for_reading(*source_path, false);
  if (!source) {
    if (not_a_file(source.error())) return fail(source_changed_text);
    return fail(os_text(source.error()));
  }
  auto info = platform::file_info(*source);
  if (!info) return fail(os_text(info.error()));
  if (!info->regular()) return fail(source_changed_text);
  // The earlier stamp was taken by path through another handle. Stamping this handle ties the
  // bytes about to be read to the file that was compared.
  if (documents::stamp_of(*info) != item.source_stamp) return fail(source_changed_text);

  // Parent folders are created only for a new file. When a destination was seen, its folders must
  // still be there.
  const bool creating = !item.destination_stamp.has_value();
  auto destination_path = check_copy_parents(destination_root, item.relative, creating);
  if (!destination_path) return std::unexpected(destination_path.error());
  if (auto changed = destination_unchanged(*destination_path, item)) return fail(std::move(*changed));
  if (!creating) {
    // rename would replace a read-only file without asking.
    auto target = platform::link_info(*destination_path);
    if (!target) return fail(os_text(target.error()));
    if (auto refused = documents::read_only_refusal(*destination_path, *target)) return fail(std::move(*refused));
  }

  auto folder = documents::folder_of(*destination_path);
  if (!folder) return fail(invalid_relative_text);
  auto sibling = documents::TemporarySibling::create_unnamed(*folder);
  if (!sibling) return std::unexpected(sibling.error());
  documents::ContentSink sink(sibling->file());
  // Reads at most the size seen at opening, so a file that grows meanwhile does not lengthen the
  // copy; the stamp check below catches the growth.
  auto copied = sink.copy_from(*source, 0, info->size);
  if (!copied) return std::unexpected(copied.error());
  if (auto flushed = sink.flush(); !flushed) return std::unexpected(flushed.error());
  if (auto streams = documents::copy_named_streams(*source, sibling->file()); !streams)
    return std::unexpected(streams.error());
  source->close();
  if (auto mode = platform::set_mode(sibling->file(), copy_mode(*info)); !mode) return fail(os_text(mode.error()));

  // A source of 1000 bytes that yields only 900 has shrunk during the copy. The new stamp then
  // covers changes that left enough bytes to read.
  if (*copied < info->size) return fail(source_changed_copying_text);
  auto after = stamp_plan_path(*source_path);
  if (!after) return std::unexpected(after.error());
  if (*after != item.source_stamp) return fail(source_changed_copying_text);

  // Set after the content and named streams are written, since later writes would move the
  // modified time again.
  if (auto timed = platform::set_modified_time(sibling->file(), info->modified_seconds, info->modified_nanoseconds);
      !timed) {
    return fail(os_text(timed.error()));
  }
  return std::move(*sibling);
}

// Time passes between preparing and placing, so parents and destination are checked once more just
// before the move. Nothing is created here, as prepare has already made the folders.
std::expected<void, std::string> place_plan_item(const std::string& destination_root, const CopyItem& item,
                                                 documents::TemporarySibling& sibling) {
  auto again = check_copy_parents(destination_root, item.relative, false);
  if (!again) return std::unexpected(again.error());
  if (auto changed = destination_unchanged(*again, item)) return fail(std::move(*changed));
  return documents::replace_with_temp(sibling, *again, item.destination_stamp.has_value());
}

std::expected<std::vector<CopyOutcome>, std::string> copy_folder_files(const std::string& left,
                                                                       const std::string& right,
                                                                       const std::vector<CopyItem>& items,
                                                                       const platform::Helpers& helpers) {
  auto roots = check_copy_plan(left, right, items);
  if (!roots) return std::unexpected(roots.error());
  // Items never touch each other's files: each writes only its own
  // destination (plan keys are distinct) and creates folders, for which an
  // existing folder is fine. So they are copied in parallel and their flushes
  // shared, each still moved into place only after its own content is on disk.
  const auto source_of = [&](const CopyItem& item) -> const std::string& {
    return item.rightward ? roots->first : roots->second;
  };
  const auto destination_of = [&](const CopyItem& item) -> const std::string& {
    return item.rightward ? roots->second : roots->first;
  };
  // The stages hold references to the roots, the items and the two helpers above, so they are
  // usable only during this call.
  documents::BulkStages stages;
  stages.prepare = [&](std::size_t i) {
    return prepare_plan_item(source_of(items[i]), destination_of(items[i]), items[i]);
  };
  stages.place = [&](std::size_t i, documents::TemporarySibling& sibling) {
    return place_plan_item(destination_of(items[i]), items[i], sibling);
  };
  auto issues = documents::write_in_bulk(items.size(), stages, helpers);
  std::vector<CopyOutcome> outcomes;
  outcomes.reserve(items.size());
  // Issues are matched to items by index, so outcomes keep the order of the plan. An empty plan
  // still has its roots checked and gives an empty list.
  for (std::size_t i = 0; i < items.size(); ++i) outcomes.push_back({items[i].relative, std::move(issues[i])});
  return outcomes;
}

}  // namespace bq::workspace
