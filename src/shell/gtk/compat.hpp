#pragma once
// The few calls whose form depends on the WebKitGTK version, so the backend stays free of #if.
#include <webkit2/webkit2.h>

namespace ostrel::shell::gtk::compat {

// The value a page posted to a script message handler (4.1 hands a JavascriptResult).
inline JSCValue* message_value(WebKitJavascriptResult* result) { return webkit_javascript_result_get_js_value(result); }

// Runs a script in the page's main world, not waiting for its result.
inline void run_script(WebKitWebView* view, const char* script) {
  webkit_web_view_evaluate_javascript(view, script, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace ostrel::shell::gtk::compat
