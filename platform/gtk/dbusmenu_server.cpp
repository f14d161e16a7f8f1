#include "platform/gtk/dbusmenu_server.hpp"

#include "platform/gtk/sni_interface.hpp"

#include <optional>

namespace platform::gtk {

namespace {

using Node = DbusmenuTree::Node;

constexpr const char* menu_interface = "com.canonical.dbusmenu";
constexpr const char* invalid_args = "org.freedesktop.DBus.Error.InvalidArgs";

struct Action {
    MenuItem::Kind kind;
    std::string item_id;
    PredefinedKind predefined;
};

// Hosts do not offer disabled items, but any bus client can send the event.
std::optional<Action> clicked(const Node& node, std::string_view event) {
    if (event != "clicked" || node.type != Node::Type::item || !node.enabled) {
        return std::nullopt;
    }
    return Action{node.kind, node.item_id, node.predefined};
}

void run(App& app, const Action& action) {
    if (action.kind == MenuItem::Kind::normal) {
        app.dispatch_menu_event(MenuEvent{action.item_id});
    } else if (action.predefined == PredefinedKind::quit) {
        if (!app.request_exit(0)) {
            app.exit_now(0);
        }
    }
    // The editing items have no page to act on from the tray.
}

// The strings of "^a&s" live in the message; only the array is ours.
using BorrowedNames = GLibPtr<const gchar*, g_free>;

std::vector<std::string> copy_names(const BorrowedNames& names) {
    std::vector<std::string> result;
    for (const gchar** name = names.get(); name && *name; ++name) {
        result.emplace_back(*name);
    }
    return result;
}

void no_such_item(GDBusMethodInvocation* invocation, std::int32_t id) {
    g_dbus_method_invocation_return_dbus_error(
        invocation, invalid_args, ("no menu item has the id " + std::to_string(id)).c_str());
}

} // namespace

Result<void> DbusmenuServer::export_on(GDBusConnection* connection, const char* path) {
    static const GDBusInterfaceVTable vtable{on_method_call, on_get_property, nullptr, {}};
    GError* error = nullptr;
    m_registration = g_dbus_connection_register_object(connection, path, dbusmenu_interface_info(),
                                                       &vtable, this, nullptr, &error);
    if (m_registration == 0) {
        GErrorPtr owned(error);
        return make_error("cannot export " + std::string(path) + ": " +
                          (owned ? owned->message : "unknown error"));
    }
    m_connection.reset(G_DBUS_CONNECTION(g_object_ref(connection)));
    m_path = path;
    return ok();
}

void DbusmenuServer::unexport() {
    if (m_registration) {
        g_dbus_connection_unregister_object(m_connection.get(), m_registration);
        m_registration = 0;
    }
    m_connection.reset();
}

void DbusmenuServer::set_menu(const Menu& menu) {
    switch (m_tree.set_menu(menu)) {
    case DbusmenuTree::Change::none:
        break;
    case DbusmenuTree::Change::properties:
        emit_signal("ItemsPropertiesUpdated", m_tree.updated_properties());
        break;
    case DbusmenuTree::Change::layout:
        emit_signal("LayoutUpdated", g_variant_new("(ui)", m_tree.revision(), 0));
        break;
    }
}

void DbusmenuServer::emit_signal(const char* name, GVariant* parameters) {
    if (!m_registration) {
        // Dropped as the call would have consumed it.
        GVariantPtr unsent(g_variant_ref_sink(parameters));
        return;
    }
    g_dbus_connection_emit_signal(m_connection.get(), nullptr, m_path.c_str(), menu_interface, name,
                                  parameters, nullptr);
}

void DbusmenuServer::answer(std::string_view method, GVariant* parameters,
                            GDBusMethodInvocation* invocation) {
    if (method == "GetLayout") {
        std::int32_t parent = 0;
        std::int32_t depth = 0;
        const gchar** names = nullptr;
        g_variant_get(parameters, "(ii^a&s)", &parent, &depth, &names);
        const auto wanted = copy_names(BorrowedNames(names));
        const Node* node = m_tree.find(parent);
        if (!node) {
            return no_such_item(invocation, parent);
        }
        GVariant* reply[] = {g_variant_new_uint32(m_tree.revision()),
                             m_tree.layout(*node, depth, wanted)};
        return g_dbus_method_invocation_return_value(invocation, g_variant_new_tuple(reply, 2));
    }
    if (method == "GetGroupProperties") {
        GVariant* raw_ids = nullptr;
        const gchar** names = nullptr;
        g_variant_get(parameters, "(@ai^a&s)", &raw_ids, &names);
        const GVariantPtr ids(raw_ids);
        const auto wanted = copy_names(BorrowedNames(names));
        gsize count = 0;
        const auto* id_values = static_cast<const std::int32_t*>(
            g_variant_get_fixed_array(ids.get(), &count, sizeof(std::int32_t)));
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE("a(ia{sv})"));
        auto add = [&](const Node& node) {
            GVariant* entry[] = {g_variant_new_int32(node.id), m_tree.properties(node, wanted)};
            g_variant_builder_add_value(&builder, g_variant_new_tuple(entry, 2));
        };
        if (count == 0) {
            // The protocol's way of asking for every item.
            for (const auto& node : m_tree.nodes()) {
                add(node);
            }
        }
        // Items that are gone are left out.
        for (gsize i = 0; i < count; ++i) {
            if (const Node* node = m_tree.find(id_values[i])) {
                add(*node);
            }
        }
        GVariant* reply = g_variant_builder_end(&builder);
        return g_dbus_method_invocation_return_value(invocation, g_variant_new_tuple(&reply, 1));
    }
    if (method == "GetProperty") {
        std::int32_t id = 0;
        const gchar* name = nullptr;
        g_variant_get(parameters, "(i&s)", &id, &name);
        const Node* node = m_tree.find(id);
        if (!node) {
            return no_such_item(invocation, id);
        }
        const GVariantPtr value = m_tree.property(*node, name);
        if (!value) {
            return g_dbus_method_invocation_return_dbus_error(
                invocation, invalid_args,
                ("menu item " + std::to_string(id) + " has no property " + name).c_str());
        }
        return g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value.get()));
    }
    if (method == "Event") {
        std::int32_t id = 0;
        const gchar* event = nullptr;
        g_variant_get(parameters, "(i&svu)", &id, &event, nullptr, nullptr);
        const Node* node = m_tree.find(id);
        if (!node) {
            return no_such_item(invocation, id);
        }
        auto action = clicked(*node, event);
        // Answer first: what the click starts must not keep the host waiting.
        g_dbus_method_invocation_return_value(invocation, nullptr);
        if (action) {
            run(m_app, *action);
        }
        return;
    }
    if (method == "EventGroup") {
        GVariantIter* raw_events = nullptr;
        g_variant_get(parameters, "(a(isvu))", &raw_events);
        const GVariantIterPtr events(raw_events);
        std::vector<Action> actions;
        GVariantBuilder errors;
        g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
        std::size_t total = 0;
        std::size_t unknown = 0;
        std::int32_t id = 0;
        const gchar* event = nullptr;
        while (g_variant_iter_next(events.get(), "(i&svu)", &id, &event, nullptr, nullptr)) {
            ++total;
            if (const Node* node = m_tree.find(id)) {
                if (auto action = clicked(*node, event)) {
                    actions.push_back(std::move(*action));
                }
            } else {
                ++unknown;
                g_variant_builder_add(&errors, "i", id);
            }
        }
        if (total > 0 && unknown == total) {
            g_variant_builder_clear(&errors);
            return g_dbus_method_invocation_return_dbus_error(invocation, invalid_args,
                                                              "no menu item has any of the ids");
        }
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(@ai)", g_variant_builder_end(&errors)));
        for (const auto& action : actions) {
            run(m_app, action);
        }
        return;
    }
    if (method == "AboutToShow") {
        std::int32_t id = 0;
        g_variant_get(parameters, "(i)", &id);
        if (!m_tree.find(id)) {
            return no_such_item(invocation, id);
        }
        // The menu is always up to date: nothing is built on demand.
        return g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
    }
    if (method == "AboutToShowGroup") {
        GVariantIter* raw_ids = nullptr;
        g_variant_get(parameters, "(ai)", &raw_ids);
        const GVariantIterPtr ids(raw_ids);
        GVariantBuilder errors;
        g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
        std::int32_t id = 0;
        while (g_variant_iter_next(ids.get(), "i", &id)) {
            if (!m_tree.find(id)) {
                g_variant_builder_add(&errors, "i", id);
            }
        }
        return g_dbus_method_invocation_return_value(
            invocation,
            g_variant_new("(@ai@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0),
                          g_variant_builder_end(&errors)));
    }
    g_dbus_method_invocation_return_dbus_error(
        invocation, "org.freedesktop.DBus.Error.UnknownMethod", "unknown method");
}

void DbusmenuServer::on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                    const gchar* method, GVariant* parameters,
                                    GDBusMethodInvocation* invocation, gpointer self) {
    static_cast<DbusmenuServer*>(self)->answer(method, parameters, invocation);
}

GVariant* DbusmenuServer::on_get_property(GDBusConnection*, const gchar*, const gchar*,
                                          const gchar*, const gchar* name, GError**, gpointer) {
    const std::string_view property = name;
    if (property == "Version") {
        return g_variant_new_uint32(3);
    }
    if (property == "TextDirection") {
        return g_variant_new_string("ltr");
    }
    if (property == "Status") {
        return g_variant_new_string("normal");
    }
    // IconThemePath: the menu has no icons.
    return g_variant_new_strv(nullptr, 0);
}

} // namespace platform::gtk
