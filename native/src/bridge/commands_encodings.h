// Bridge handlers of the encoding commands.
#pragma once

#include "bridge/command.h"

namespace bq::bridge {

Reply encoded_character(const Args& args, Context& context);
Reply encode_hex_search_text(const Args& args, Context& context);
Reply encode_hex_replacement_text(const Args& args, Context& context);
Reply preview_code_page(const Args& args, Context& context);

}  // namespace bq::bridge
