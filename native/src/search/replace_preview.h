// The first half of Replace in Files: over the files a workspace search would
// read, every file whose text a replacement would change, with its count,
// stamp and encoding. Nothing is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "documents/encoding.h"
#include "search/search_request.h"

namespace bq::workspace {

inline constexpr std::size_t max_preview_files = 500;

struct ReplacementFile {
  std::string path;      // the display form of the canonical path
  std::string relative;  // as walked, relative to the root
  std::string stamp;     // the version that was counted
  std::uint64_t count = 0;
  documents::Encoding encoding = documents::Encoding::Utf8;
};

struct ReplacementPreview {
  std::vector<ReplacementFile> files;  // sorted by relative, byte order
  std::uint64_t skipped = 0;
  bool truncated = false;
};

struct PreviewRequest {
  std::string root;
  std::string query;
  std::string replacement;
  bool regex = false;
  bool case_sensitive = false;
  std::vector<std::string> legacy_paths;
  SearchScope scope;
};

std::expected<ReplacementPreview, std::string> preview_workspace_replacement(const PreviewRequest& request);

}  // namespace bq::workspace
