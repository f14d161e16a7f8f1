#include "platform/gtk/window_icon.hpp"

#include "platform/glib_ptr.hpp"

namespace platform::gtk {

void set_window_icon(GtkWindow* window, const Icon& icon) {
    if (icon.width == 0 || icon.height == 0 ||
        icon.rgba.size() < std::size_t{icon.width} * icon.height * 4) {
        return;
    }
    // The pixels live in constant data for the whole run: the pixbuf refers
    // to them in place.
    const GBytesPtr bytes(g_bytes_new_static(icon.rgba.data(), icon.rgba.size()));
    const GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_bytes(
        bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
        static_cast<int>(icon.height), static_cast<int>(icon.width * 4)));
    // GTK writes it to the window's _NET_WM_ICON when the window is realised.
    gtk_window_set_icon(window, pixbuf.get());
}

} // namespace platform::gtk
