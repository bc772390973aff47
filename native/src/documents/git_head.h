// The committed text of a file, read from git.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "documents/encoding.h"

namespace bq::documents {

inline constexpr std::size_t git_head_limit = 16 * 1024 * 1024;

// The bytes `git show HEAD:./<name>` prints in the file's folder; none when
// git cannot tell (no repository, not committed, git missing, over `limit`).
std::expected<std::optional<std::vector<unsigned char>>, std::string> git_show_head(const std::string& path,
                                                                                    std::size_t limit);
// The name as the folder spells it, when only its letter case differs.
std::string resolve_name_case(const std::string& folder, const std::string& name);
// The committed text decoded like a document; none when it is not text.
std::expected<std::optional<std::string>, std::string> git_head_text(const std::string& path,
                                                                     std::optional<Encoding> encoding);

}  // namespace bq::documents
