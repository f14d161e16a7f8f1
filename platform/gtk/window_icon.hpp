#pragma once
// Gives a GTK window an icon made of the shell's RGBA pixels.

#include "platform/window.hpp"

#include <gtk/gtk.h>

namespace platform::gtk {

void set_window_icon(GtkWindow* window, const Icon& icon);

} // namespace platform::gtk
