#pragma once

// Owning pointers for GLib's reference-counted and allocated things, so every reference the
// window takes is given back on every path, exceptions included.

#include <glib-object.h>

#include <memory>

namespace kolvanto {

/** Calls `release` on the pointer it is given; the deleter of the pointers below. */
template <auto release>
struct ReleaseWith {
  template <class T>
  void operator()(T* pointer) const {
    release(pointer);
  }
};

/** Owns `T*` and gives it back with `release` (g_bytes_unref, g_error_free, g_free, ...). */
template <class T, auto release>
using Owned = std::unique_ptr<T, ReleaseWith<release>>;

/** Owns one reference to a GObject. */
template <class T>
using GObjectPtr = Owned<T, g_object_unref>;

/** Takes over a reference the caller already holds, such as the result of a *_new function. */
template <class T>
GObjectPtr<T> adoptRef(T* object) {
  return GObjectPtr<T>(object);
}

/** Takes a reference of its own to an object someone else holds. */
template <class T>
GObjectPtr<T> addRef(T* object) {
  return GObjectPtr<T>(object ? static_cast<T*>(g_object_ref(object)) : nullptr);
}

/** A text GLib allocated for the caller. */
using GText = Owned<gchar, g_free>;

/** An error GLib reported, or null. */
using GErrorPtr = Owned<GError, g_error_free>;

}  // namespace kolvanto
