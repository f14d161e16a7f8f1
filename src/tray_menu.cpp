#include "src/tray_menu.hpp"

namespace tallyra {

using platform::MenuItem;
using platform::Result;

namespace {

std::string spaces(std::size_t count) {
    return std::string(count, ' ');
}

struct StartItem {
    std::string text;
    bool enabled;
};

StartItem start_item(const TrayState& state) {
    if (state.timer_running) {
        return {"▶ Timer körs...", false};
    }
    if (state.timer_paused) {
        return {"▶ Fortsätt timer" + spaces(10) + "⌘⌥S", true};
    }
    if (state.selected_project_id) {
        return {"▶ Starta timer" + spaces(14) + "⌘⌥S", true};
    }
    return {"▶ Välj projekt först", false};
}

std::string project_text(const ProjectInfo& project, const TrayState& state) {
    bool selected = state.selected_project_id && *state.selected_project_id == project.id;
    return (selected ? "✓ " : spaces(3)) + project.name;
}

} // namespace

Result<platform::Menu> build_initial_tray_menu(platform::App& app) {
    std::vector<MenuItem> items;
    for (auto [id, text] :
         {std::pair{"timer-start", "▶ Starta timer"}, std::pair{"timer-pause", "⏸ Pausa timer"},
          std::pair{"timer-stop", "⏹ Stoppa timer"}}) {
        auto item = app.create_menu_item(id, text);
        if (!item) {
            return item.error();
        }
        items.push_back(std::move(item).value());
    }
    auto separator = app.create_separator();
    if (!separator) {
        return separator.error();
    }
    items.push_back(std::move(separator).value());
    for (auto [id, text] : {std::pair{"show", "Visa Tallyra"}, std::pair{"quit", "Avsluta"}}) {
        auto item = app.create_menu_item(id, text);
        if (!item) {
            return item.error();
        }
        items.push_back(std::move(item).value());
    }
    return app.create_menu(std::move(items));
}

Result<platform::Menu> build_tray_menu(platform::App& app, const TrayState& state) {
    std::vector<MenuItem> project_items;
    for (const auto& project : state.projects) {
        auto item = app.create_menu_item("project-" + std::to_string(project.id),
                                         project_text(project, state));
        if (item) {
            project_items.push_back(std::move(item).value());
        }
    }
    auto submenu = app.create_submenu("Välj projekt", std::move(project_items));
    if (!submenu) {
        return submenu.error();
    }

    auto start = start_item(state);
    struct Entry {
        const char* id;
        std::string text;
        bool enabled;
    };
    const Entry timer_entries[] = {
        {"timer-start", start.text, start.enabled},
        {"timer-pause", "⏸ Pausa timer" + spaces(14) + "⌘⌥P", state.timer_running},
        {"timer-stop", "⏹ Stoppa timer" + spaces(12) + "⌘⌥X",
         state.timer_running || state.timer_paused},
    };
    std::vector<MenuItem> timer_items;
    for (const auto& entry : timer_entries) {
        auto item = app.create_menu_item(entry.id, entry.text, entry.enabled);
        if (!item) {
            return item.error();
        }
        timer_items.push_back(std::move(item).value());
    }
    auto first_separator = app.create_separator();
    if (!first_separator) {
        return first_separator.error();
    }
    auto second_separator = app.create_separator();
    if (!second_separator) {
        return second_separator.error();
    }
    auto show = app.create_menu_item("show", "Visa Tallyra");
    if (!show) {
        return show.error();
    }
    auto quit = app.create_menu_item("quit", "Avsluta");
    if (!quit) {
        return quit.error();
    }

    std::vector<MenuItem> items;
    items.push_back(std::move(submenu).value());
    items.push_back(std::move(first_separator).value());
    for (auto& item : timer_items) {
        items.push_back(std::move(item));
    }
    items.push_back(std::move(second_separator).value());
    items.push_back(std::move(show).value());
    items.push_back(std::move(quit).value());
    return app.create_menu(std::move(items));
}

} // namespace tallyra
