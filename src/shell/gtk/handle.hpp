#pragma once
// One RAII owner for the C handles of GLib, GTK and WebKit.
#include <glib-object.h>

#include <memory>

namespace ostrel::shell::gtk {

struct GObjectUnref {
  void operator()(gpointer p) const {
    if (p) g_object_unref(p);
  }
};
struct GFree {
  void operator()(gpointer p) const { g_free(p); }
};
struct GErrorFree {
  void operator()(GError* e) const {
    if (e) g_error_free(e);
  }
};
struct GBytesUnref {
  void operator()(GBytes* b) const {
    if (b) g_bytes_unref(b);
  }
};

template <class T>
using Object = std::unique_ptr<T, GObjectUnref>;
template <class T>
using Owned = std::unique_ptr<T, GFree>;
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;
using Bytes = std::unique_ptr<GBytes, GBytesUnref>;

}  // namespace ostrel::shell::gtk
