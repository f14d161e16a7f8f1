#pragma once
// Renders a menu model as a GTK menu bar. Plain items report their id to the
// application; predefined items act on the web view themselves.

#include "platform/shell.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace platform::gtk {

GtkWidget* render_menu_bar(App& app, const Menu& menu, WebKitWebView* web_view);

} // namespace platform::gtk
