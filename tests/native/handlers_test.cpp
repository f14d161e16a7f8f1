// What the user does outside the page: chords, tray clicks, menu choices.

#include "src/browser_opener.hpp"
#include "src/shortcuts.hpp"
#include "test_app.hpp"

namespace tallyra {
namespace {

using nlohmann::json;
using platform::ShortcutState;
using platform::TrayIconEvent;
using Emitted = std::vector<std::pair<std::string, json>>;

TEST(Handlers, ShortcutsEmitOnPressOnly) {
    auto test = testing::make_test_app();
    auto& shell = test.shell();
    for (auto [shortcut, event] : {std::pair{START_SHORTCUT, "tray-timer-start"},
                                   std::pair{PAUSE_SHORTCUT, "tray-timer-pause"},
                                   std::pair{STOP_SHORTCUT, "tray-timer-stop"}}) {
        shell.emitted.clear();
        shell.press_shortcut(*test, shortcut, ShortcutState::pressed);
        shell.press_shortcut(*test, shortcut, ShortcutState::released);
        EXPECT_EQ(shell.emitted, (Emitted{{event, nullptr}})) << event;
    }
    shell.emitted.clear();
    shell.press_shortcut(*test, {platform::modifier_super, 'S'}, ShortcutState::pressed);
    EXPECT_TRUE(shell.emitted.empty());
    EXPECT_TRUE(shell.windows.at("main").actions.empty());
}

TEST(Handlers, LeftClickReleasedTogglesAndBringsTheWindowForward) {
    struct Row {
        TrayIconEvent event;
        bool toggles;
    };
    using E = TrayIconEvent;
    const Row rows[] = {
        {{E::Kind::click, E::Button::left, E::ButtonState::up}, true},
        {{E::Kind::click, E::Button::left, E::ButtonState::down}, false},
        {{E::Kind::click, E::Button::right, E::ButtonState::up}, false},
        {{E::Kind::click, E::Button::middle, E::ButtonState::up}, false},
        {{E::Kind::double_click, E::Button::left, E::ButtonState::up}, false},
        {{E::Kind::enter, E::Button::left, E::ButtonState::up}, false},
        {{E::Kind::move, E::Button::left, E::ButtonState::up}, false},
        {{E::Kind::leave, E::Button::left, E::ButtonState::up}, false},
    };
    for (const auto& row : rows) {
        auto test = testing::make_test_app();
        test.shell().tray_icon_event(*test, "main-tray", row.event);
        auto& actions = test.shell().windows.at("main").actions;
        if (row.toggles) {
            EXPECT_EQ(test.shell().emitted, (Emitted{{"tray-timer-toggle", nullptr}}));
            EXPECT_EQ(actions, (std::vector<std::string>{"show", "set_focus"}));
        } else {
            EXPECT_TRUE(test.shell().emitted.empty());
            EXPECT_TRUE(actions.empty());
        }
    }
}

TEST(Handlers, TrayProjectItemsCarryTheirId) {
    struct Row {
        const char* id;
        std::optional<std::int64_t> selected;
    };
    const Row rows[] = {
        {"project-5", 5},
        {"project--3", -3},
        {"project-+5", 5},
        {"project-007", 7},
        {"project-9223372036854775807", INT64_MAX},
        {"project--9223372036854775808", INT64_MIN},
        {"project-9223372036854775808", std::nullopt},
        {"project--9223372036854775809", std::nullopt},
        {"project-", std::nullopt},
        {"project--", std::nullopt},
        {"project-+", std::nullopt},
        {"project-5x", std::nullopt},
        {"project- 5", std::nullopt},
        {"project-+-5", std::nullopt},
    };
    auto test = testing::make_test_app();
    for (const auto& row : rows) {
        test.shell().emitted.clear();
        test.shell().choose_menu_item(*test, row.id);
        if (row.selected) {
            EXPECT_EQ(test.shell().emitted, (Emitted{{"tray-project-select", *row.selected}}))
                << row.id;
        } else {
            EXPECT_TRUE(test.shell().emitted.empty()) << row.id;
        }
    }
}

TEST(Handlers, EachMenuChoiceSendsAtMostOneEvent) {
    struct Row {
        const char* id;
        Emitted events;
        std::vector<std::string> opened;
    };
    const std::string home = "https://" + std::string(build_settings::service_domain);
    const Row rows[] = {
        {"timer-start", {{"tray-timer-start", nullptr}}, {}},
        {"timer-pause", {{"tray-timer-pause", nullptr}}, {}},
        {"timer-stop", {{"tray-timer-stop", nullptr}}, {}},
        {"about", {{"show-about", nullptr}}, {}},
        {"help-getting-started", {{"show-help", "getting-started"}}, {}},
        {"help-shortcuts", {{"show-help", "shortcuts"}}, {}},
        {"help-web-features", {}, {home}},
        {"help-website", {}, {home}},
        {"help-support", {}, {home + "/kontakt"}},
        {"unknown-item", {}, {}},
    };
    for (const auto& row : rows) {
        auto test = testing::make_test_app();
        std::vector<std::string> opened;
        ScopedSpawner spawner([&](const std::vector<std::string>& argv) {
            ASSERT_EQ(argv.size(), 2u);
            EXPECT_EQ(argv[0], "xdg-open");
            opened.push_back(argv[1]);
        });
        test.shell().choose_menu_item(*test, row.id);
        EXPECT_EQ(test.shell().emitted, row.events) << row.id;
        EXPECT_EQ(opened, row.opened) << row.id;
        EXPECT_TRUE(test.shell().windows.at("main").actions.empty()) << row.id;
    }
}

TEST(Handlers, ShowBringsTheWindowForwardWithoutAnEvent) {
    auto test = testing::make_test_app();
    test.shell().choose_menu_item(*test, "show");
    EXPECT_EQ(test.shell().windows.at("main").actions,
              (std::vector<std::string>{"show", "set_focus"}));
    EXPECT_TRUE(test.shell().emitted.empty());
}

TEST(Handlers, QuitRequestsExitZero) {
    auto test = testing::make_test_app();
    test.shell().choose_menu_item(*test, "quit");
    EXPECT_EQ(test.shell().exit_requested, 0);
}

} // namespace
} // namespace tallyra
