// ";"-separated lists of file-name globs, compiled into one case-insensitive set
// of anchored patterns.
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace bq::workspace {

// Compiled-size limit of a glob set.
inline constexpr std::size_t glob_size_limit = 10 * 1024 * 1024;

class GlobList {
 public:
  GlobList();
  // Copies share the compiled set, which is immutable.
  GlobList(const GlobList&);
  GlobList& operator=(const GlobList&);
  GlobList(GlobList&&) noexcept;
  GlobList& operator=(GlobList&&) noexcept;
  ~GlobList();

  // Zero for a list without globs, which matches nothing.
  std::size_t pattern_count() const;
  // True when any glob matches the whole of `name`.
  bool matches(std::string_view name) const;

 private:
  friend std::expected<GlobList, std::string> compile_glob_list(std::string_view list);
  struct Compiled;
  std::shared_ptr<const Compiled> compiled_;
};

// The pattern text of one glob: anchored at both ends, matching by whole
// characters; case folding is left to the set.
std::expected<std::string, std::string> glob_to_regex(std::string_view glob);

// The pattern texts of the list's globs in list order, or the first error.
std::expected<std::vector<std::string>, std::string> collect_glob_patterns(std::string_view list);

std::expected<GlobList, std::string> compile_glob_list(std::string_view list);

}  // namespace bq::workspace
