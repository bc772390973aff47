// Save backups: "<name>.bak" or the name with its extension replaced by
// "bak", marked by an extended attribute naming the file they copy.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "documents/file_stamp.h"

namespace bq::documents {

enum class SaveBackup { Append, Replace };

// The attribute that marks a backup; it holds the backed-up file's name.
inline constexpr const char* backup_marker_attribute = "user.brightquill.backup-of";

std::expected<std::string, std::string> backup_path_for(SaveBackup mode, const std::string& target);
std::expected<std::string, std::string> choose_backup_path(SaveBackup mode, const std::string& target);

// Writes the target's file name into the marker of an open backup file; a
// name that is not UTF-8, or a failure, leaves it unmarked.
void write_backup_marker(const platform::File& backup, const std::string& target);
// The marker of the file at `path`, none when missing, unreadable or not UTF-8.
std::optional<std::string> read_backup_marker(const std::string& path);

// Copies the target beside it as its backup. Answers the target's stamp at
// the time of the copy, or none when there is no target and no stamp to check.
std::expected<std::optional<FileStamp>, std::string> make_save_backup(const std::string& target,
                                                                      const std::string& folder, SaveBackup mode,
                                                                      const std::optional<FileStamp>& stamp_to_check);

std::string save_backup_error(const std::string& error);

}  // namespace bq::documents
