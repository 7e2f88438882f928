// Owning pointers for GLib objects, so every reference we take is dropped with its scope.
#pragma once

#include <glib-object.h>

#include <memory>

namespace pellory::shell {

struct GObjectUnref {
  void operator()(gpointer p) const { g_object_unref(p); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GBytesUnref {
  void operator()(GBytes* p) const { g_bytes_unref(p); }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

struct GUriUnref {
  void operator()(GUri* p) const { g_uri_unref(p); }
};
using GUriPtr = std::unique_ptr<GUri, GUriUnref>;

struct GFree {
  void operator()(gpointer p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

struct GStrvFree {
  void operator()(gchar** p) const { g_strfreev(p); }
};
using GStrvPtr = std::unique_ptr<gchar*, GStrvFree>;

}  // namespace pellory::shell
