// Work that can wait until a page has shown its first frame: it runs once
// the page marks `app` ready and has drawn, so it never delays that frame.
#pragma once

#include <functional>

#include <webkit2/webkit2.h>

namespace bq::shell {

// Runs `work` once on the main thread after `view`'s page is ready and has
// drawn, or after a while when the page never gets there.
void after_page_ready(WebKitWebView* view, std::function<void()> work);

}  // namespace bq::shell
