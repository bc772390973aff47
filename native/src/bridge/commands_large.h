// Bridge handlers of the large-text pages and the hex view's raw bytes.
#pragma once

#include "bridge/command.h"
#include "large/large_text.h"

namespace bq::bridge {

// {start, end, text}
Json text_page_json(const large::TextPage& page);

Reply read_page(const Args& args, Context& context);
Reply read_text_page(const Args& args, Context& context);

}  // namespace bq::bridge
