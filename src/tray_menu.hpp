#pragma once
// The tray menus: the one set up at start and the one the page's timer state
// rebuilds.

#include "platform/shell.hpp"
#include "src/project_info.hpp"

#include <optional>

namespace tallyra {

struct TrayState {
    std::vector<ProjectInfo> projects;
    std::optional<std::int64_t> selected_project_id;
    bool timer_running = false;
    bool timer_paused = false;
};

platform::Result<platform::Menu> build_initial_tray_menu(platform::App& app);
// Project items that cannot be created are left out; any other failure is
// answered and nothing is set.
platform::Result<platform::Menu> build_tray_menu(platform::App& app, const TrayState& state);

} // namespace tallyra
