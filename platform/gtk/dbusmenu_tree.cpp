#include "platform/gtk/dbusmenu_tree.hpp"

#include "platform/gtk/sni_format.hpp"

namespace platform::gtk {

namespace {

struct ItemAction {
    App* app;
    MenuItem::Kind kind;
    std::string id;
    PredefinedKind predefined;
};

void on_item_activated(DbusmenuMenuitem* menu_item, guint, gpointer data) {
    // Hosts do not offer disabled items, but any bus client can send the event.
    if (!dbusmenu_menuitem_property_get_bool(menu_item, DBUSMENU_MENUITEM_PROP_ENABLED)) {
        return;
    }
    const auto* action = static_cast<ItemAction*>(data);
    if (action->kind == MenuItem::Kind::normal) {
        action->app->dispatch_menu_event(MenuEvent{action->id});
    } else if (action->kind == MenuItem::Kind::predefined &&
               action->predefined == PredefinedKind::quit) {
        if (!action->app->request_exit(0)) {
            action->app->exit_now(0);
        }
    }
    // The editing items have no page to act on from the tray.
}

void append_items(App& app, DbusmenuMenuitem* parent, const std::vector<MenuItem>& items);

DbusmenuMenuitem* build_item(App& app, const MenuItem& item) {
    DbusmenuMenuitem* node = dbusmenu_menuitem_new();
    if (item.is_separator()) {
        dbusmenu_menuitem_property_set(node, DBUSMENU_MENUITEM_PROP_TYPE, "separator");
        return node;
    }
    dbusmenu_menuitem_property_set(node, DBUSMENU_MENUITEM_PROP_LABEL,
                                   valid_utf8(dbusmenu_label(item.text)).c_str());
    dbusmenu_menuitem_property_set_bool(node, DBUSMENU_MENUITEM_PROP_ENABLED, item.enabled);
    if (item.kind == MenuItem::Kind::submenu) {
        dbusmenu_menuitem_property_set(node, DBUSMENU_MENUITEM_PROP_CHILD_DISPLAY,
                                       DBUSMENU_MENUITEM_CHILD_DISPLAY_SUBMENU);
        append_items(app, node, item.children);
        return node;
    }
    auto* action = new ItemAction{&app, item.kind, item.id, item.predefined};
    g_signal_connect_data(
        node, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(on_item_activated), action,
        [](gpointer data, GClosure*) { delete static_cast<ItemAction*>(data); }, GConnectFlags{});
    return node;
}

void append_items(App& app, DbusmenuMenuitem* parent, const std::vector<MenuItem>& items) {
    for (const auto& item : items) {
        DbusmenuMenuitem* child = build_item(app, item);
        dbusmenu_menuitem_child_append(parent, child);
        g_object_unref(child); // the parent holds it now
    }
}

} // namespace

std::string valid_utf8(std::string_view text) {
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        return std::string(text);
    }
    gchar* repaired = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string result(repaired);
    g_free(repaired);
    return result;
}

DbusmenuMenuitem* build_dbusmenu_root(App& app, const Menu& menu) {
    DbusmenuMenuitem* root = dbusmenu_menuitem_new();
    append_items(app, root, menu.items);
    return root;
}

} // namespace platform::gtk
