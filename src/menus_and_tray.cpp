#include "src/lib.hpp"
#include "src/service_pages.hpp"
#include "src/shortcuts.hpp"
#include "src/tray_menu.hpp"

#include <cstdio>
#include <utility>

namespace tallyra {

using platform::MenuItem;
using platform::PredefinedKind;
using platform::Result;

namespace {

// Collects items until the first failure, which it keeps.
class ItemList {
public:
    explicit ItemList(platform::App& app) : m_app(app) {}

    ItemList& item(const char* id, std::string text) {
        return add([&] { return m_app.create_menu_item(id, std::move(text)); });
    }
    ItemList& predefined(PredefinedKind kind, const char* text) {
        return add([&] { return m_app.create_predefined_item(kind, text); });
    }
    ItemList& separator() {
        return add([&] { return m_app.create_separator(); });
    }
    Result<MenuItem> submenu(const char* text) {
        if (m_error) {
            return *m_error;
        }
        return m_app.create_submenu(text, std::move(m_items));
    }

private:
    template <class Create> ItemList& add(Create create) {
        if (!m_error) {
            auto item = create();
            if (item) {
                m_items.push_back(std::move(item).value());
            } else {
                m_error = item.error();
            }
        }
        return *this;
    }

    platform::App& m_app;
    std::vector<MenuItem> m_items;
    std::optional<platform::Error> m_error;
};

Result<platform::Menu> build_app_menu(platform::App& app) {
    auto tallyra = ItemList(app)
                       .item("about", std::string("Om Tallyra v") + app_version)
                       .separator()
                       .predefined(PredefinedKind::quit, "Avsluta Tallyra")
                       .submenu("Tallyra");
    if (!tallyra) {
        return tallyra.error();
    }
    auto edit = ItemList(app)
                    .predefined(PredefinedKind::undo, "Ångra")
                    .predefined(PredefinedKind::redo, "Gör om")
                    .separator()
                    .predefined(PredefinedKind::cut, "Klipp ut")
                    .predefined(PredefinedKind::copy, "Kopiera")
                    .predefined(PredefinedKind::paste, "Klistra in")
                    .predefined(PredefinedKind::select_all, "Markera allt")
                    .submenu("Redigera");
    if (!edit) {
        return edit.error();
    }
    auto help = ItemList(app)
                    .item("help-getting-started", "Kom igång")
                    .item("help-shortcuts", "Kortkommandon")
                    .separator()
                    .item("help-web-features", "Fler funktioner på webben")
                    .separator()
                    .item("help-support", "Kontakta support")
                    .item("help-website", "Besök " + service_host())
                    .submenu("Hjälp");
    if (!help) {
        return help.error();
    }
    return app.create_menu(
        {std::move(tallyra).value(), std::move(edit).value(), std::move(help).value()});
}

std::string describe_chord(const platform::Shortcut& shortcut) {
    return std::string("Super+Alt+") + shortcut.key;
}

} // namespace

Result<void> build_menus_and_tray(platform::App& app) {
    auto menu = build_app_menu(app);
    if (!menu) {
        return menu.error();
    }
    if (auto set = app.set_app_menu(*menu); !set) {
        return set;
    }
    app.add_menu_listener(on_app_menu_event);

    auto tray_menu = build_initial_tray_menu(app);
    if (!tray_menu) {
        return tray_menu.error();
    }

    // A chord held by another program must not cost the user the tray and
    // the other chords: say so once and carry on.
    const std::pair<platform::Shortcut, const char*> shortcuts[] = {
        {START_SHORTCUT, "Starta timer"},
        {PAUSE_SHORTCUT, "Pausa timer"},
        {STOP_SHORTCUT, "Stoppa timer"},
    };
    for (const auto& [shortcut, description] : shortcuts) {
        if (auto registered = app.register_shortcut(shortcut, description); !registered) {
            std::fprintf(stderr, "global shortcut %s could not be registered: %s\n",
                         describe_chord(shortcut).c_str(), registered.error().message.c_str());
        }
    }

    platform::TraySettings tray;
    tray.id = "main-tray";
    tray.icon = app.context().default_window_icon();
    tray.tooltip = "Tallyra";
    tray.menu = std::move(tray_menu).value();
    tray.menu_on_left_click = false;
    tray.menu_listener = on_tray_menu_event;
    tray.icon_listener = on_tray_icon_click;
    auto built = app.build_tray(std::move(tray));
    if (!built) {
        return built.error();
    }
    return platform::ok();
}

} // namespace tallyra
