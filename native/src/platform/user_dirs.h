// The per-user folders of the program, named after its `product` identifier
// ("com.brightquill.editor").
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace bq::platform {

// $XDG_DATA_HOME/com.brightquill.editor (updates, web data).
std::optional<std::string> local_data_folder(std::string_view product);
// $XDG_CONFIG_HOME/com.brightquill.editor (themes, trusted hosts).
std::optional<std::string> roaming_data_folder(std::string_view product);
// $XDG_RUNTIME_DIR/com.brightquill.editor, or without that variable (or with
// one that is not a folder of this user's with mode 0700, after a warning)
// $XDG_CACHE_HOME/com.brightquill.editor ($HOME/.cache when unset), created
// with mode 0700 and refused unless this user owns it (the single-instance
// channel lives here).
std::optional<std::string> runtime_folder(std::string_view product);

}  // namespace bq::platform
