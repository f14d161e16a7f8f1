#pragma once
// Renders a menu model as a GTK menu bar. Plain items report their id to the
// application; predefined items act on the web view themselves.

#include "platform/shell.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace platform::gtk {

GtkWidget* render_menu_bar(App& app, const Menu& menu, WebKitWebView* web_view);
// A popup menu of the same items; with no web view the editing items do nothing.
GtkWidget* render_menu(App& app, const std::vector<MenuItem>& items, WebKitWebView* web_view);

} // namespace platform::gtk
