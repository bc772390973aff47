/*
 * Turns a directory listing into entries that tell folders from links, moving the names out of it.
 */
#include "platform/folder_listing.h"

#include "platform/directory.h"

namespace bq::platform {

Sys<std::vector<FolderEntry>> folder_entries(const std::string& path) {
  auto listing = list_directory(path, true);
  if (!listing) return std::unexpected(listing.error());
  // A listing can carry an error beside its entries; it is then refused whole.
  if (listing->error != 0) return std::unexpected(listing->error);
  std::vector<FolderEntry> entries;
  entries.reserve(listing->entries.size());
  for (DirectoryEntry& entry : listing->entries) {
    entries.push_back({std::move(entry.name), entry.kind == EntryKind::Folder, entry.kind == EntryKind::Link});
  }
  return entries;
}

}  // namespace bq::platform
