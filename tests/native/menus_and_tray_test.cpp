// The set-up step: application menu, initial tray, shortcuts.

#include "src/shortcuts.hpp"
#include "test_app.hpp"

namespace tallyra {
namespace {

using platform::MenuItem;
using platform::PredefinedKind;

// describe flattens a MenuItem into one comparable line. Separators become "---". Predefined items
// become "<predefined N> text", where N is the enum's integer value. Other items become "id:
// text", followed by " (disabled)" when the item is not enabled. For example, an enabled item with
// id "about" and text "Om Tallyra" gives "about: Om Tallyra".
std::string describe(const MenuItem& item) {
    if (item.is_separator()) {
        return "---";
    }
    if (item.kind == MenuItem::Kind::predefined) {
        return "<predefined " + std::to_string(static_cast<int>(item.predefined)) + "> " +
               item.text;
    }
    // An item with an empty id shows its text alone, with no "id: " prefix.
    std::string text = item.id.empty() ? item.text : item.id + ": " + item.text;
    if (!item.enabled) {
        text += " (disabled)";
    }
    return text;
}

// Only the given level is described; the children of each item are not walked, so submenus are
// compared one level at a time.
std::vector<std::string> describe(const std::vector<MenuItem>& items) {
    std::vector<std::string> lines;
    for (const auto& item : items) {
        lines.push_back(describe(item));
    }
    return lines;
}

// Builds exactly the string that describe yields for a predefined item, so the expectations below
// never hard-code the numeric values of PredefinedKind.
std::string predefined(PredefinedKind kind, const char* text) {
    return "<predefined " + std::to_string(static_cast<int>(kind)) + "> " + text;
}

// The first submenu holds the about item with the build version, a separator and the predefined
// quit item. The second holds the predefined edit actions. The third holds the help items in two
// groups, split by separators.
TEST(MenusAndTray, ApplicationMenuHasThreeSwedishSubmenus) {
    auto test = testing::make_test_app();
    ASSERT_TRUE(test.shell().app_menu.has_value());
    const auto& menus = test.shell().app_menu->items;
    // ASSERT rather than EXPECT, so that menus[0] to menus[2] below are never read past the end of
    // a shorter vector.
    ASSERT_EQ(menus.size(), 3u);
    EXPECT_EQ(menus[0].text, "Tallyra");
    EXPECT_EQ(
        describe(menus[0].children),
        (std::vector<std::string>{"about: Om Tallyra v" + std::string(build_settings::version),
                                  "---", predefined(PredefinedKind::quit, "Avsluta Tallyra")}));
    EXPECT_EQ(menus[1].text, "Redigera");
    EXPECT_EQ(describe(menus[1].children),
              (std::vector<std::string>{predefined(PredefinedKind::undo, "Ångra"),
                                        predefined(PredefinedKind::redo, "Gör om"), "---",
                                        predefined(PredefinedKind::cut, "Klipp ut"),
                                        predefined(PredefinedKind::copy, "Kopiera"),
                                        predefined(PredefinedKind::paste, "Klistra in"),
                                        predefined(PredefinedKind::select_all, "Markera allt")}));
    EXPECT_EQ(menus[2].text, "Hjälp");
    EXPECT_EQ(
        describe(menus[2].children),
        (std::vector<std::string>{
            "help-getting-started: Kom igång", "help-shortcuts: Kortkommandon", "---",
            "help-web-features: Fler funktioner på webben", "---", "help-support: Kontakta support",
            "help-website: Besök " + std::string(build_settings::service_domain)}));
}

// trays.at throws if no tray was registered under "main-tray", which fails the test instead of
// reading a missing entry.
TEST(MenusAndTray, InitialTrayMenuHasNoProjects) {
    auto test = testing::make_test_app();
    const auto& tray = test.shell().trays.at("main-tray");
    EXPECT_EQ(describe(tray.menu.items),
              (std::vector<std::string>{
                  "timer-start: ▶ Starta timer", "timer-pause: ⏸ Pausa timer",
                  "timer-stop: ⏹ Stoppa timer", "---", "show: Visa Tallyra", "quit: Avsluta"}));
    EXPECT_EQ(tray.tooltip, "Tallyra");
    EXPECT_FALSE(tray.menu_on_left_click);
    // Compares data pointers, not pixels: the tray's icon must use the very buffer of the
    // context's default window icon.
    EXPECT_EQ(tray.icon.rgba.data(), test->context().default_window_icon().rgba.data());
}

TEST(MenusAndTray, WindowMainShowsTheDefaultWindowIcon) {
    auto test = testing::make_test_app();
    const auto& icon = test.shell().windows.at("main").settings.icon;
    ASSERT_TRUE(icon.has_value());
    EXPECT_EQ(icon->rgba.data(), test->context().default_window_icon().rgba.data());
    // The width check pins the icon size that the default window icon is expected to have.
    EXPECT_EQ(icon->width, 16u);
}

// Equality of vectors checks the registration order as well as the set: start, then pause, then
// stop.
TEST(MenusAndTray, RegistersTheThreeChordsInOrder) {
    auto test = testing::make_test_app();
    EXPECT_EQ(test.shell().shortcuts,
              (std::vector<platform::Shortcut>{START_SHORTCUT, PAUSE_SHORTCUT, STOP_SHORTCUT}));
}

TEST(MenusAndTray, HeldChordCostsOnlyThatChord) {
    // Must be set before make_test_app, because the headless backend that the app is built with
    // takes this setting and reports the pause chord as held.
    platform::headless::next_backend().held_shortcut = PAUSE_SHORTCUT;
    ::testing::internal::CaptureStderr();
    auto test = testing::make_test_app();
    // The capture covers only the app's construction, so `warnings` holds exactly what the set-up
    // step printed.
    auto warnings = ::testing::internal::GetCapturedStderr();
    // Only the held chord is missing. The other two are still registered and the tray is still
    // created, so a refused shortcut does not end the set-up step.
    EXPECT_EQ(test.shell().shortcuts,
              (std::vector<platform::Shortcut>{START_SHORTCUT, STOP_SHORTCUT}));
    EXPECT_NE(test->tray_by_id("main-tray"), nullptr);
    EXPECT_EQ(warnings, "global shortcut Super+Alt+P could not be registered: the key chord is "
                        "held by another program\n");
}

// `seen` records how many events had been emitted when the added listener ran. After "timer-start"
// the tray's listener has emitted once, giving 1. After "about" the menu's listener adds one more,
// giving 2.
TEST(MenusAndTray, MenuEventsReachBothListenersInOrder) {
    auto test = testing::make_test_app();
    // A listener added now runs after the two of the set-up step; the event
    // it sees must already carry what those two emitted.
    std::vector<std::size_t> seen;
    test->add_menu_listener([&](platform::App&, const platform::MenuEvent&) {
        seen.push_back(test.shell().emitted.size());
    });
    test.shell().choose_menu_item(*test, "timer-start"); // the tray's listener
    test.shell().choose_menu_item(*test, "about");       // the menu's listener
    EXPECT_EQ(seen, (std::vector<std::size_t>{1, 2}));
}

// Builds the app by hand instead of with make_test_app, so that failing_item_ids can be set before
// run_first_pass runs the set-up step.
TEST(MenusAndTray, FailureStopsTheStepAndIsReturned) {
    auto context = context::build_app_context();
    auto app = make_app_builder().build(std::move(context).value());
    ASSERT_TRUE(app.has_value());
    auto& shell = platform::headless::backend_of(**app);
    // "show" is a tray item, so the application menu is built successfully and creation fails only
    // once the tray is reached.
    shell.failing_item_ids = {"show"};
    auto first = (*app)->run_first_pass();
    ASSERT_FALSE(first.has_value());
    EXPECT_EQ(first.error().message,
              "Failed to setup app: error encountered during setup hook: the menu item show could "
              "not be created");
    // The menu made before the failure stays. The tray and the shortcuts are both absent: the
    // failing tray item stopped the step before the tray was stored or any shortcut was
    // registered.
    EXPECT_TRUE(shell.app_menu.has_value());
    EXPECT_TRUE(shell.trays.empty());
    EXPECT_TRUE(shell.shortcuts.empty());
}

} // namespace
} // namespace tallyra
