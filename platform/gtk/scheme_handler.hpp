#pragma once
// Serves the page's own files at app://localhost/ from the embedded assets.

#include "platform/asset_source.hpp"

#include <webkit2/webkit2.h>

namespace platform::gtk {

void register_app_scheme(WebKitWebContext* context, const AssetSource& assets);

} // namespace platform::gtk
