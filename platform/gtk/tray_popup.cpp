#include "platform/gtk/tray_popup.hpp"

#include "platform/glib_ptr.hpp"
#include "platform/gtk/menu_bar.hpp"

#include <gtk/gtk.h>

namespace platform::gtk {

std::shared_ptr<void> pop_up_tray_menu(App& app, const Menu& menu, int x, int y) {
    GtkWidget* popup = render_menu(app, menu.items, nullptr);
    g_object_ref_sink(popup);
    gtk_widget_show_all(popup);
    // The request comes over D-Bus, not from a GDK event: make the right
    // click that GTK wants for the grab.
    GdkWindow* root = gdk_get_default_root_window();
    const GLibPtr<GdkEvent, gdk_event_free> trigger(gdk_event_new(GDK_BUTTON_PRESS));
    trigger->button.window = GDK_WINDOW(g_object_ref(root));
    trigger->button.button = GDK_BUTTON_SECONDARY;
    trigger->button.time = GDK_CURRENT_TIME;
    trigger->button.x_root = x;
    trigger->button.y_root = y;
    gdk_event_set_device(trigger.get(), gdk_seat_get_pointer(gdk_display_get_default_seat(
                                            gdk_window_get_display(root))));
    GdkRectangle at{x, y, 1, 1};
    gtk_menu_popup_at_rect(GTK_MENU(popup), root, &at, GDK_GRAVITY_NORTH_WEST,
                           GDK_GRAVITY_NORTH_WEST, trigger.get());
    return std::shared_ptr<void>(popup, [](void* widget) {
        gtk_widget_destroy(GTK_WIDGET(widget));
        g_object_unref(widget);
    });
}

} // namespace platform::gtk
