#include "platform/gtk/menu_bar.hpp"

#include "platform/gtk/signals.hpp"

namespace platform::gtk {

namespace {

struct ItemAction {
    App* app;
    WebKitWebView* web_view;
    MenuItem item;
};

const char* editing_command(PredefinedKind kind) {
    switch (kind) {
    case PredefinedKind::undo:
        return WEBKIT_EDITING_COMMAND_UNDO;
    case PredefinedKind::redo:
        return WEBKIT_EDITING_COMMAND_REDO;
    case PredefinedKind::cut:
        return WEBKIT_EDITING_COMMAND_CUT;
    case PredefinedKind::copy:
        return WEBKIT_EDITING_COMMAND_COPY;
    case PredefinedKind::paste:
        return WEBKIT_EDITING_COMMAND_PASTE;
    case PredefinedKind::select_all:
        return WEBKIT_EDITING_COMMAND_SELECT_ALL;
    default:
        return nullptr;
    }
}

void on_activate(GtkMenuItem*, gpointer data) {
    auto* action = static_cast<ItemAction*>(data);
    const MenuItem& item = action->item;
    if (item.kind == MenuItem::Kind::normal) {
        action->app->dispatch_menu_event(MenuEvent{item.id});
    } else if (item.predefined == PredefinedKind::quit) {
        if (!action->app->request_exit(0)) {
            action->app->exit_now(0);
        }
    } else if (const char* command = editing_command(item.predefined);
               command && action->web_view) {
        webkit_web_view_execute_editing_command(action->web_view, command);
    }
}

GtkWidget* render_item(App& app, const MenuItem& item, WebKitWebView* web_view) {
    if (item.is_separator()) {
        return gtk_separator_menu_item_new();
    }
    // Plain labels, no mnemonics and no accelerators: the page gets every key.
    GtkWidget* widget = gtk_menu_item_new_with_label(item.text.c_str());
    gtk_widget_set_sensitive(widget, item.enabled);
    if (item.kind == MenuItem::Kind::submenu) {
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), render_menu(app, item.children, web_view));
        return widget;
    }
    auto* action = new ItemAction{&app, web_view, item};
    connect(GTK_MENU_ITEM(widget), signals::menu_item_activate, on_activate, action,
            [](gpointer data, GClosure*) { delete static_cast<ItemAction*>(data); });
    return widget;
}

} // namespace

GtkWidget* render_menu(App& app, const std::vector<MenuItem>& items, WebKitWebView* web_view) {
    GtkWidget* menu = gtk_menu_new();
    for (const auto& item : items) {
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), render_item(app, item, web_view));
    }
    return menu;
}

GtkWidget* render_menu_bar(App& app, const Menu& menu, WebKitWebView* web_view) {
    GtkWidget* bar = gtk_menu_bar_new();
    for (const auto& item : menu.items) {
        gtk_menu_shell_append(GTK_MENU_SHELL(bar), render_item(app, item, web_view));
    }
    return bar;
}

} // namespace platform::gtk
