// The source of the script interface the shell injects into every page,
// embedded at build time from the page's tree (web/src/shell/bridgeScript.js).
#pragma once

#include <string_view>

namespace bq::bridge {

// The file's text exactly, its placeholders not yet filled in.
std::string_view bridge_script_text();

}  // namespace bq::bridge
