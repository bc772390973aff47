// Replacement templates: "$" and a group number or name inserts that group's
// text of a match.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "search/search_pattern.h"

namespace bq::workspace {

// Appends `replacement` expanded against `match` to `out`. "$" followed by the
// longest run of ASCII letters, digits and underscores, or by such a run in
// braces, stands for the group of that name, or of that number when the run is
// all digits (nothing when the group does not exist or did not take part);
// "$$" stands for "$"; a "$" followed by anything else stays as it is.
void expand_template(std::string_view replacement, const Captures& match, std::string& out);

// The same with the groups' texts from `group` (by number or name).
using GroupText = std::function<std::optional<std::string_view>(std::string_view name)>;
void expand_template(std::string_view replacement, const GroupText& group, std::string& out);

// The number of "$" characters of a template.
std::size_t count_dollars(std::string_view replacement);

}  // namespace bq::workspace
