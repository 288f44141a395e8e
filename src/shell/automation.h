// Lets a WebDriver service (WebKitWebDriver) drive the window's one web view, for end-to-end tests of the real
// window. Only the development setting QV_AUTOMATION=1 allows it; without it the web view refuses every session.
#pragma once

#include <webkit2/webkit2.h>

namespace qv::shell::automation {

// True when QV_AUTOMATION=1: the web view must then be created with "is-controlled-by-automation" set.
bool allowed();

// Allows automation on `context` and hands `view` to every session a driver starts there.
void offer(WebKitWebContext* context, WebKitWebView* view);

}  // namespace qv::shell::automation
