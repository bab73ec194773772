#pragma once
// The GTK front-end: window "main" is a GTK 3 window holding a WebKitGTK web view that shows the
// embedded interface on the app's own URI scheme; the tray item is an Ayatana AppIndicator.
#include <memory>

#include "shell/runtime.hpp"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _GtkWidget GtkWidget;

namespace ostrel::shell::gtk {

// The scheme and host of the application's own pages.
inline constexpr const char* kScheme = "ostrel";
inline constexpr const char* kOrigin = "ostrel://localhost";

// Opens the display. Throws `Error` when there is none.
std::unique_ptr<Frontend> make_frontend();

// Whether `uri` is one of the application's own pages.
bool is_own_page(const char* uri);

// For tests under a display: the native parts of a window of this front-end.
WebKitWebView* web_view_of(Window& window);
GtkWidget* widget_of(Window& window);

}  // namespace ostrel::shell::gtk
