// File management: renaming a tab's file, moving it to the trash, listing
// folders and describing files.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "documents/documents.h"
#include "documents/file_stamp.h"

namespace bq::documents {

struct DirEntry {
  std::string name;
  std::string path;  // the folder as the caller gave it, joined with the name
  bool directory = false;
};

// Times as seconds since 1970 with their fraction; negative before 1970.
struct TabDetails {
  std::uint64_t size = 0;
  double created = 0;
  double modified = 0;
};

// Empty when `name` is a bare file name a rename may use, else the sentence.
std::optional<std::string> check_new_name(std::string_view name);

// Renames within the same folder, never over an existing file, and answers the
// file opened again under its new name.
std::expected<OpenedFile, std::string> rename_file(const std::string& path, const std::string& name,
                                                   const FileStamp& expected);
// Moves a saved file that still carries `expected` to the trash.
std::expected<void, std::string> recycle_file(const std::string& path, const FileStamp& expected);
// The trash step of recycle_file.
std::expected<void, std::string> recycle_path(const std::string& path);

// Folders first, then by lower-cased name; links are left out.
std::expected<std::vector<DirEntry>, std::string> list_dir(const std::string& path);
std::expected<TabDetails, std::string> file_tab_details(const std::string& path);
// One last-write time per path, none where it cannot be read.
std::vector<std::optional<double>> file_modified_times(const std::vector<std::string>& paths);
std::expected<bool, std::string> file_read_only(const std::string& path);
bool path_is_folder(const std::string& path);

}  // namespace bq::documents
