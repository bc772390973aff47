// Bridge handlers of the large-text line index, the page save and the byte
// edits of the hex view.
#pragma once

#include "bridge/command.h"

namespace bq::bridge {

Reply large_text_line_at(const Args& args, Context& context);
Reply large_text_line_start(const Args& args, Context& context);
Reply save_text_page(const Args& args, Context& context);
Reply patch_bytes(const Args& args, Context& context);
Reply splice_bytes(const Args& args, Context& context);

}  // namespace bq::bridge
