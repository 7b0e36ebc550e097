// Owners for the GLib handles the platform layer receives: each releases its handle the
// way GLib requires, so no code path has to remember to.
#pragma once

#include <glib-object.h>
#include <memory>

namespace brambledock::platform {

template <class T> struct GObjectDeleter {
    void operator()(T* object) const {
        if (object)
            g_object_unref(object);
    }
};
template <class T> using GObjectPtr = std::unique_ptr<T, GObjectDeleter<T>>;

struct GErrorDeleter {
    void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

struct GFreeDeleter {
    void operator()(gchar* text) const { g_free(text); }
};
using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;

} // namespace brambledock::platform
