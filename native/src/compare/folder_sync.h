// Carries out a copy plan made from a folder comparison: each item copies one
// file between the two roots, guarded by the stamps the comparison reported.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "documents/bulk_write.h"
#include "documents/file_stamp.h"

namespace bq::workspace {

inline constexpr std::size_t copy_plan_limit = 20000;

inline constexpr const char* plan_too_long_text = "The copy plan exceeds the comparison result limit.";
inline constexpr const char* overlapping_roots_text = "Choose separate, non-overlapping folders to synchronize.";
inline constexpr const char* roots_gone_text = "Both compared folders must still exist.";
inline constexpr const char* invalid_relative_text = "The copy plan contains an invalid relative file path.";
inline constexpr const char* duplicate_item_text = "The plan contains more than one action for a relative path.";
inline constexpr const char* source_changed_text = "The source changed. Compare the folders again.";
inline constexpr const char* source_changed_copying_text =
    "The source changed while copying. Compare the folders again.";
inline constexpr const char* destination_changed_text = "The destination changed. Compare the folders again.";
inline constexpr const char* containing_path_text = "A containing path is a link or is not a folder.";
inline constexpr const char* outside_root_text = "A containing folder moved outside the comparison root.";
inline constexpr const char* plan_path_not_file_text = "A comparison path is a link or is not a regular file.";

struct CopyItem {
  std::string relative;
  bool rightward = true;
  documents::FileStamp source_stamp;
  std::optional<documents::FileStamp> destination_stamp;  // none: no destination file
};
inline constexpr std::string_view copy_item_keys[] = {"relative", "rightward", "sourceStamp", "destinationStamp"};

struct CopyOutcome {
  std::string relative;
  std::optional<std::string> issue;  // none: copied
};

// Copies the items on the calling thread and the helpers; outcomes in item order.
std::expected<std::vector<CopyOutcome>, std::string> copy_folder_files(const std::string& left,
                                                                       const std::string& right,
                                                                       const std::vector<CopyItem>& items,
                                                                       const platform::Helpers& helpers = {});

// The checks of the whole plan; answers the two canonical roots.
std::expected<std::pair<std::string, std::string>, std::string> check_copy_plan(const std::string& left,
                                                                                const std::string& right,
                                                                                const std::vector<CopyItem>& items);

// One item up to the flush of its new content: the checks before copying
// and the copy, in a sibling in the destination's folder.
std::expected<documents::TemporarySibling, std::string> prepare_plan_item(const std::string& source_root,
                                                                          const std::string& destination_root,
                                                                          const CopyItem& item);
// Once the sibling is on disk: the destination checked again and replaced.
std::expected<void, std::string> place_plan_item(const std::string& destination_root, const CopyItem& item,
                                                 documents::TemporarySibling& sibling);

// The item's full path under `root`, each containing folder checked (and
// created, one level at a time, when `create`).
std::expected<std::string, std::string> check_copy_parents(const std::string& root, const std::string& relative,
                                                           bool create);

// The stamp of the file at `path`; none when nothing is there.
std::expected<std::optional<documents::FileStamp>, std::string> stamp_plan_path(const std::string& path);

// Plain names separated by "/" ("\", ":" and a trailing dot or space are
// ordinary name characters here).
bool valid_plan_relative(std::string_view relative);
// The key two items must not share: the full lower-case form.
std::string plan_key(std::string_view relative);

}  // namespace bq::workspace
