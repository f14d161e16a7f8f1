#pragma once
// The desktop shell: start-up, the set-up step, the command handler and the
// handlers of what the user does outside the page.

#include "platform/shell.hpp"

#include <string_view>

namespace tallyra {

// The process entry's only call; never returns.
[[noreturn]] void run_app();

// Set-up step: application menu, tray menu, shortcuts and tray icon.
platform::Result<void> build_menus_and_tray(platform::App& app);

// Command handler: answers the application's four own commands.
bool dispatch_command(platform::Invocation& invocation);

void on_global_shortcut(platform::App& app, const platform::Shortcut& shortcut,
                        platform::ShortcutState state);
void on_tray_icon_click(platform::Tray& tray, const platform::TrayIconEvent& event);
void on_tray_menu_event(platform::App& app, const platform::MenuEvent& event);
void on_app_menu_event(platform::App& app, const platform::MenuEvent& event);

} // namespace tallyra
