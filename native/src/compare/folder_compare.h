// Compares two folder trees name by name, without regard to case, and answers
// one row for every entry that needs attention.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "documents/file_stamp.h"
#include "platform/directory.h"
#include "platform/file_system.h"
#include "platform/threads.h"
#include "search/glob_list.h"
#include "search/search_cancel.h"

namespace bq::workspace {

// Listing entries taken per comparison, both sides together.
inline constexpr std::size_t folder_entry_limit = 20000;

inline constexpr const char* choose_two_folders_text = "Choose two folders to compare.";
inline constexpr const char* same_folded_name_text = "Multiple entries have the same case-insensitive name.";
inline constexpr const char* special_entry_text = "Link or special file skipped.";
inline constexpr const char* subfolders_off_text = "Folder not compared (subfolders are off).";

enum class CompareMethod { Contents, Metadata };
enum class ComparisonStatus { Same, Different, LeftOnly, RightOnly, TypeMismatch, Unavailable };
enum class CompareEntryKind { File, Directory, Other };

inline constexpr std::string_view compare_method_names[] = {"contents", "metadata"};
inline constexpr std::string_view comparison_status_names[] = {"same",      "different",    "leftOnly",
                                                               "rightOnly", "typeMismatch", "unavailable"};
inline constexpr std::string_view compare_entry_kind_names[] = {"file", "directory", "other"};

struct FolderOptions {
  bool recursive = true;
  std::string include;
  std::string exclude;
  std::string exclude_directories;
  CompareMethod method = CompareMethod::Contents;
};
inline constexpr std::string_view folder_option_keys[] = {"recursive", "include", "exclude", "excludeDirectories",
                                                          "method"};

struct ComparisonSide {
  std::string path;  // display form
  std::optional<std::uint64_t> size;
  std::optional<documents::PendingStamp> stamp;  // written out when the row is
  CompareEntryKind kind = CompareEntryKind::File;
  // For the decision only.
  std::uint64_t entry_size = 0;
  std::int64_t last_write = 0;  // 100-ns intervals since 1601
};

struct ComparisonRow {
  std::string relative;
  ComparisonStatus status = ComparisonStatus::Same;
  std::optional<ComparisonSide> left;
  std::optional<ComparisonSide> right;
  std::optional<std::string> issue;
};

struct FolderComparison {
  std::vector<ComparisonRow> rows;
  bool truncated = false;
};

// One file of a pair, open at its start, with what fstat told when it was
// opened and where it lies.
struct OpenedEntry {
  const platform::Folder* folder = nullptr;
  std::string name;
  std::string path;
  platform::File file;
  platform::FileInfo info;
};

// Whether two files of equal size hold the same bytes, under the guard's flag.
using FileComparer =
    std::function<std::expected<bool, std::string>(const OpenedEntry&, const OpenedEntry&, const SearchGuard&)>;

std::expected<FolderComparison, std::string> compare_folders(const std::string& left, const std::string& right,
                                                             const FolderOptions& options,
                                                             const std::string& request_id,
                                                             const FileComparer& same_bytes,
                                                             const platform::Helpers& helpers = {});

// The ";"-separated globs of `list` as one case-insensitive set ("*" also
// matches "/"; a backslash is an ordinary character).
std::expected<GlobList, std::string> build_glob_set(std::string_view list);
// True when a glob matches the whole relative text or the whole name.
bool glob_set_matches(const GlobList& set, std::string_view relative, std::string_view name);

// The names of one folder, grouped by folded name (keys in UTF-8 byte order),
// each group in listing order. The folder stays open for reading its entries.
struct ListedName {
  std::string name;
  platform::EntryKind kind = platform::EntryKind::Regular;
};
struct FolderListing {
  std::string path;
  platform::Folder folder;
  std::map<std::string, std::vector<ListedName>> names;
};
struct EntryLimitReached {};
using ListingOutcome = std::variant<FolderListing, EntryLimitReached>;

// An absent folder lists empty. Lowers `remaining` once per entry taken.
std::expected<ListingOutcome, std::string> list_compare_folder(const std::optional<std::string>& folder,
                                                               const SearchGuard& guard, std::size_t& remaining);

// The entry `name` of an open folder, as one side of a row. A file is opened
// to take its stamp; `opened` keeps it open when given.
std::expected<ComparisonSide, std::string> read_compare_side(const platform::Folder& folder,
                                                             const std::string& folder_path, const ListedName& entry,
                                                             OpenedEntry* opened = nullptr);

// The path as text (invalid UTF-8 becomes U+FFFD); "\" is an ordinary name
// character here, so nothing is replaced.
std::string relative_slash_path(std::string_view relative);

// Full Unicode lower-casing in the root locale (final sigma included).
std::string fold_name(std::string_view name);

}  // namespace bq::workspace
