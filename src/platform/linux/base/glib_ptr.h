// Owning pointers for GLib, GIO and GObject values: one reference (or one
// allocation) each, released by the type's own free function.
#pragma once

#include <gio/gio.h>
#include <glib-object.h>
#include <glib.h>

#include <memory>

namespace tobrin::platform {

// Any GObject instance (GDBusConnection, GDesktopAppInfo, a widget kept by a
// reference of our own, ...). Taking a floating reference needs
// g_object_ref_sink first, as with a bare pointer.
struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using ObjectPtr = std::unique_ptr<T, ObjectUnref>;

// The non-GObject types, each with its own free function. A type without a
// specialisation here does not compile, rather than being freed wrongly.
template <typename T>
struct GlibFree;

template <>
struct GlibFree<GVariant> {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
template <>
struct GlibFree<GError> {
  void operator()(GError* error) const { g_error_free(error); }
};
template <>
struct GlibFree<gchar> {
  void operator()(gchar* text) const { g_free(text); }
};
template <>
struct GlibFree<GKeyFile> {
  void operator()(GKeyFile* file) const { g_key_file_unref(file); }
};
template <>
struct GlibFree<GDBusNodeInfo> {
  void operator()(GDBusNodeInfo* info) const { g_dbus_node_info_unref(info); }
};

template <>
struct GlibFree<GMainContext> {
  void operator()(GMainContext* context) const { g_main_context_unref(context); }
};
// One reference. An attached source stays with its context until it is
// destroyed: its owner destroys it first (`SourcePtr` below).
template <>
struct GlibFree<GSource> {
  void operator()(GSource* source) const { g_source_unref(source); }
};

template <typename T>
using GlibPtr = std::unique_ptr<T, GlibFree<T>>;

using VariantPtr = GlibPtr<GVariant>;
using ErrorPtr = GlibPtr<GError>;
using CharPtr = GlibPtr<gchar>;
using MainContextPtr = GlibPtr<GMainContext>;

// A source attached by its owner: dropping it detaches it from its context
// (no more callbacks) and releases the owner's reference.
struct SourceDestroy {
  void operator()(GSource* source) const {
    g_source_destroy(source);
    g_source_unref(source);
  }
};
using SourcePtr = std::unique_ptr<GSource, SourceDestroy>;

// Fills an owning pointer through a C out-parameter (GError**, gchar**):
// `call(..., out_param(error))`. The pointer takes the value at the end of
// the full expression.
template <typename Owner>
class OutParam {
 public:
  explicit OutParam(Owner& owner) : owner_(owner) {}
  OutParam(const OutParam&) = delete;
  OutParam& operator=(const OutParam&) = delete;
  OutParam(OutParam&&) = delete;
  OutParam& operator=(OutParam&&) = delete;
  ~OutParam() { owner_.reset(raw_); }

  // NOLINTNEXTLINE(google-explicit-constructor): stands in for T** in C calls
  operator typename Owner::pointer *() { return &raw_; }

 private:
  Owner& owner_;
  typename Owner::pointer raw_ = nullptr;
};

template <typename Owner>
OutParam<Owner> out_param(Owner& owner) {
  return OutParam<Owner>(owner);
}

}  // namespace tobrin::platform
