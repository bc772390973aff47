// The entries of one folder with what kind of thing each is, for listings
// that leave links out and put folders first.
#pragma once

#include <string>
#include <vector>

#include "platform/file_system.h"

namespace bq::platform {

struct FolderEntry {
  std::string name;
  bool folder = false;  // the entry itself is a folder (a link to one is not)
  bool link = false;    // a symbolic link
};

// Every entry but "." and "..", in the order the folder gives them. A failure
// to open the folder or to read an entry fails the whole listing.
Sys<std::vector<FolderEntry>> folder_entries(const std::string& path);

}  // namespace bq::platform
