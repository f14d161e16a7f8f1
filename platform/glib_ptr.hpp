#pragma once
// Owning pointers for what GLib hands over with "transfer full": objects,
// variants, strings, errors and the other counted or freed values. Each one
// gives its value back through the function that its type documents, so no
// caller writes an unref by hand. Values that a call borrows ("transfer
// none") stay plain pointers; a floating GVariant that a call consumes is
// passed as it is.

#include <glib-object.h>
#include <memory>

namespace platform {

template <auto release> struct GLibRelease {
    template <class T> void operator()(T* value) const { release(value); }
};

// For a type with its own release function, e.g.
// GLibPtr<WebKitFeatureList, webkit_feature_list_unref>.
template <class T, auto release> using GLibPtr = std::unique_ptr<T, GLibRelease<release>>;

template <class T> using GObjectPtr = GLibPtr<T, g_object_unref>;
using GCharPtr = GLibPtr<gchar, g_free>;
using GErrorPtr = GLibPtr<GError, g_error_free>;
using GVariantPtr = GLibPtr<GVariant, g_variant_unref>;
using GBytesPtr = GLibPtr<GBytes, g_bytes_unref>;
using GUriPtr = GLibPtr<GUri, g_uri_unref>;
// What g_variant_get gives for an "a(...)" read into a GVariantIter*.
using GVariantIterPtr = GLibPtr<GVariantIter, g_variant_iter_free>;

} // namespace platform
