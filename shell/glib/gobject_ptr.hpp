#pragma once
// A reference to a GObject held beyond one scope (a member, a container): moved, never copied,
// given up exactly once. Within a scope, g_autoptr says the same.
#include <glib-object.h>

#include <memory>

namespace tessel::glib {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Holds a reference of its own to `object`; a floating one is sunk.
template <class T>
GObjectPtr<T> hold(T* object) {
  return GObjectPtr<T>(static_cast<T*>(g_object_ref_sink(object)));
}

// A weak reference: what it names while that is alive, without keeping it so.
class WeakRef {
 public:
  explicit WeakRef(gpointer object) { g_weak_ref_init(&ref_, object); }
  WeakRef(const WeakRef&) = delete;
  WeakRef& operator=(const WeakRef&) = delete;
  ~WeakRef() { g_weak_ref_clear(&ref_); }
  // A reference of its own, or none once the object is gone.
  GObjectPtr<GObject> get() { return GObjectPtr<GObject>(static_cast<GObject*>(g_weak_ref_get(&ref_))); }

 private:
  GWeakRef ref_;
};

}  // namespace tessel::glib
