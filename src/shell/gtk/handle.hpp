#pragma once
// The owners of GLib, GTK and WebKit handles, named over the shared C-handle template.
#include <glib-object.h>

#include "base/c_handle.hpp"

namespace ostrel::shell::gtk {

template <class T>
using Object = CHandle<T, g_object_unref>;
template <class T>
using Owned = CHandle<T, g_free>;
using ErrorPtr = CHandle<GError, g_error_free>;
using Bytes = CHandle<GBytes, g_bytes_unref>;

}  // namespace ostrel::shell::gtk
