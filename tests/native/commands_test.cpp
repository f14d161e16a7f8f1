// The commands the page sends the shell, and the tray menu they build.

#include "test_app.hpp"

#include <chrono>
#include <ctime>
#include <thread>

namespace tallyra {
namespace {

using nlohmann::json;
using platform::MenuItem;

const platform::Menu& tray_menu(testing::TestApp& test) {
    return test.shell().trays.at("main-tray").menu;
}

json state(json projects, json selected, bool running, bool paused) {
    json args = {
        {"projects", std::move(projects)}, {"timerRunning", running}, {"timerPaused", paused}};
    if (!selected.is_discarded()) {
        args["selectedProjectId"] = std::move(selected);
    }
    return args;
}

const json no_selection = json(json::value_t::discarded);

TEST(Commands, AppVersionIgnoresArguments) {
    auto test = testing::make_test_app();
    EXPECT_EQ(*test.invoke("get_app_version"), build_settings::version);
    EXPECT_EQ(*test.invoke("get_app_version", {{"anything", 1}}), build_settings::version);
}

TEST(Commands, BootTimeIsTheBootClockInMilliseconds) {
    auto test = testing::make_test_app();
    auto first = test.invoke("get_boot_time");
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(first->is_number_integer()) << first->dump();
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const std::int64_t boot_ms = now.tv_sec * 1000LL + now.tv_nsec / 1'000'000;
    EXPECT_LE(first->get<std::int64_t>(), boot_ms);
    EXPECT_GT(first->get<std::int64_t>(), boot_ms - 1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GE(test.invoke("get_boot_time")->get<std::int64_t>() - first->get<std::int64_t>(), 20);
}

TEST(Commands, UnknownNamesAreNotFound) {
    auto test = testing::make_test_app();
    for (const char* name : {"get_version", "GET_APP_VERSION", "update_tray_menu "}) {
        auto answer = test.invoke(name);
        ASSERT_FALSE(answer.has_value()) << name;
        EXPECT_EQ(answer.error().message, std::string("Command ") + name + " not found");
    }
}

TEST(Commands, TrayMenuHasEightEntriesInOrder) {
    auto test = testing::make_test_app();
    ASSERT_TRUE(test.invoke("update_tray_menu",
                            state(json::parse(R"([{"id": 1, "name": "Acme"}, [-7, "Neg"]])"), 1,
                                  false, false))
                    .has_value());
    const auto& items = tray_menu(test).items;
    ASSERT_EQ(items.size(), 8u);
    EXPECT_EQ(items[0].kind, MenuItem::Kind::submenu);
    EXPECT_EQ(items[0].text, "Välj projekt");
    ASSERT_EQ(items[0].children.size(), 2u);
    EXPECT_EQ(items[0].children[0].id, "project-1");
    EXPECT_EQ(items[0].children[0].text, "✓ Acme");
    EXPECT_EQ(items[0].children[1].id, "project--7");
    EXPECT_EQ(items[0].children[1].text, "   Neg");
    EXPECT_TRUE(items[1].is_separator());
    EXPECT_EQ(items[2].id, "timer-start");
    EXPECT_EQ(items[3].id, "timer-pause");
    EXPECT_EQ(items[4].id, "timer-stop");
    EXPECT_TRUE(items[5].is_separator());
    EXPECT_EQ(items[6].id, "show");
    EXPECT_EQ(items[6].text, "Visa Tallyra");
    EXPECT_EQ(items[7].id, "quit");
    EXPECT_EQ(items[7].text, "Avsluta");
}

std::size_t characters(const std::string& text) {
    std::size_t count = 0;
    for (unsigned char c : text) {
        count += (c & 0xC0) != 0x80;
    }
    return count;
}

TEST(Commands, TimerItemsFollowTheTimerAndTheSelection) {
    struct Row {
        const char* name;
        json selected;
        bool running;
        bool paused;
        const char* start_text;
        bool start_enabled;
        bool pause_enabled;
        bool stop_enabled;
    };
    const std::string pad14(14, ' ');
    const Row rows[] = {
        {"idle, nothing selected", no_selection, false, false, "▶ Välj projekt först", false, false,
         false},
        {"idle, null selection", nullptr, false, false, "▶ Välj projekt först", false, false,
         false},
        {"idle, project selected", 2, false, false, "▶ Starta timer              ⌘⌥S", true, false,
         false},
        {"selection 0 counts", 0, false, false, "▶ Starta timer              ⌘⌥S", true, false,
         false},
        {"unknown selection", 99, false, false, "▶ Starta timer              ⌘⌥S", true, false,
         false},
        {"running", 2, true, false, "▶ Timer körs...", false, true, true},
        {"paused", 2, false, true, "▶ Fortsätt timer          ⌘⌥S", true, false, true},
        {"paused without selection", no_selection, false, true, "▶ Fortsätt timer          ⌘⌥S",
         true, false, true},
        {"both flags", 2, true, true, "▶ Timer körs...", false, true, true},
    };
    auto test = testing::make_test_app();
    for (const auto& row : rows) {
        ASSERT_TRUE(test.invoke("update_tray_menu", state(json::parse(R"([[2, "Site"]])"),
                                                          row.selected, row.running, row.paused))
                        .has_value())
            << row.name;
        const auto& items = tray_menu(test).items;
        EXPECT_EQ(items[2].text, row.start_text) << row.name;
        EXPECT_EQ(items[2].enabled, row.start_enabled) << row.name;
        EXPECT_EQ(items[3].enabled, row.pause_enabled) << row.name;
        EXPECT_EQ(items[4].enabled, row.stop_enabled) << row.name;
        EXPECT_EQ(items[3].text, "⏸ Pausa timer" + pad14 + "⌘⌥P") << row.name;
        EXPECT_EQ(items[4].text, "⏹ Stoppa timer" + std::string(12, ' ') + "⌘⌥X") << row.name;
        // No project bears the check mark unless it is the selected one.
        bool checked = items[0].children[0].text.starts_with("✓ ");
        EXPECT_EQ(checked, row.selected == 2) << row.name;
    }
    EXPECT_EQ(characters("▶ Fortsätt timer          ⌘⌥S"), 29u);
    EXPECT_EQ(characters("▶ Starta timer              ⌘⌥S"), 31u);
    EXPECT_EQ(characters("⏸ Pausa timer" + pad14 + "⌘⌥P"), 30u);
    EXPECT_EQ(characters("⏹ Stoppa timer" + std::string(12, ' ') + "⌘⌥X"), 29u);
}

TEST(Commands, ProjectSubmenuEdgeCases) {
    auto test = testing::make_test_app();
    // Empty list: an empty submenu is still there.
    ASSERT_TRUE(test.invoke("update_tray_menu", state(json::array(), no_selection, false, false))
                    .has_value());
    EXPECT_TRUE(tray_menu(test).items[0].children.empty());

    // Duplicate ids both bear the mark; an empty name leaves only the prefix.
    ASSERT_TRUE(test.invoke("update_tray_menu",
                            state(json::parse(R"([[5, "A"], [5, "B"], [6, ""]])"), 5, false, false))
                    .has_value());
    const auto& projects = tray_menu(test).items[0].children;
    ASSERT_EQ(projects.size(), 3u);
    EXPECT_EQ(projects[0].id, "project-5");
    EXPECT_EQ(projects[1].id, "project-5");
    EXPECT_EQ(projects[0].text, "✓ A");
    EXPECT_EQ(projects[1].text, "✓ B");
    EXPECT_EQ(projects[2].text, "   ");
}

TEST(Commands, ProjectItemThatFailsIsLeftOut) {
    auto test = testing::make_test_app();
    test.shell().failing_item_ids = {"project-2"};
    ASSERT_TRUE(
        test.invoke("update_tray_menu", state(json::parse(R"([[1, "a"], [2, "b"], [3, "c"]])"),
                                              no_selection, false, false))
            .has_value());
    const auto& projects = tray_menu(test).items[0].children;
    ASSERT_EQ(projects.size(), 2u);
    EXPECT_EQ(projects[0].id, "project-1");
    EXPECT_EQ(projects[1].id, "project-3");
}

TEST(Commands, OtherFailuresAnswerTheErrorAndKeepTheMenu) {
    auto test = testing::make_test_app();
    const auto before = tray_menu(test);
    test.shell().failing_item_ids = {"show"};
    auto answer = test.invoke("update_tray_menu", state(json::array(), 1, false, false));
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().message, "the menu item show could not be created");
    EXPECT_EQ(tray_menu(test), before);

    test.shell().failing_item_ids.clear();
    test.shell().fail_tray_menu = true;
    answer = test.invoke("update_tray_menu", state(json::array(), 1, false, false));
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(tray_menu(test), before);
}

TEST(Commands, InvalidArgumentsAreAnsweredWithTheReadersText) {
    struct Row {
        json args;
        const char* error;
    };
    const Row rows[] = {
        {{{"timerRunning", false}, {"timerPaused", false}},
         "invalid args `projects` for command `update_tray_menu`: command update_tray_menu "
         "missing required key projects"},
        {{{"projects", json::array()}, {"timerPaused", false}},
         "invalid args `timerRunning` for command `update_tray_menu`: command update_tray_menu "
         "missing required key timerRunning"},
        {{{"projects", json::array()}, {"timerRunning", "yes"}, {"timerPaused", false}},
         "invalid args `timerRunning` for command `update_tray_menu`: invalid type: string "
         "\"yes\", expected a boolean"},
        {{{"projects", json::array()},
          {"selectedProjectId", 5.5},
          {"timerRunning", false},
          {"timerPaused", false}},
         "invalid args `selectedProjectId` for command `update_tray_menu`: invalid type: "
         "floating point `5.5`, expected i64"},
        {{{"projects", json::array()},
          {"selectedProjectId", 5.0},
          {"timerRunning", false},
          {"timerPaused", false}},
         "invalid args `selectedProjectId` for command `update_tray_menu`: invalid type: "
         "floating point `5.0`, expected i64"},
        {{{"projects", json::array()},
          {"selectedProjectId", "5"},
          {"timerRunning", false},
          {"timerPaused", false}},
         "invalid args `selectedProjectId` for command `update_tray_menu`: invalid type: "
         "string \"5\", expected i64"},
        {{{"projects", json::array()},
          {"selectedProjectId", json::parse("9223372036854775808")},
          {"timerRunning", false},
          {"timerPaused", false}},
         "invalid args `selectedProjectId` for command `update_tray_menu`: invalid value: "
         "integer `9223372036854775808`, expected i64"},
        {{{"projects", json::parse(R"([{"id": 1, "name": null}])")},
          {"timerRunning", false},
          {"timerPaused", false}},
         "invalid args `projects` for command `update_tray_menu`: invalid type: null, expected "
         "a string"},
        // The first argument that fails decides.
        {{{"projects", 3}, {"timerRunning", "x"}},
         "invalid args `projects` for command `update_tray_menu`: invalid type: integer `3`, "
         "expected a sequence"},
    };
    auto test = testing::make_test_app();
    const auto before = tray_menu(test);
    for (const auto& row : rows) {
        auto answer = test.invoke("update_tray_menu", row.args);
        ASSERT_FALSE(answer.has_value()) << row.args.dump();
        EXPECT_EQ(answer.error().message, row.error);
        EXPECT_EQ(tray_menu(test), before);
    }
    for (auto [cmd, key] :
         {std::pair{"update_tray_tooltip", "tooltip"}, std::pair{"update_tray_title", "title"}}) {
        auto missing = test.invoke(cmd);
        ASSERT_FALSE(missing.has_value());
        EXPECT_EQ(missing.error().message, std::string("invalid args `") + key + "` for command `" +
                                               cmd + "`: command " + cmd +
                                               " missing required key " + key);
        auto wrong = test.invoke(cmd, {{key, 3}});
        ASSERT_FALSE(wrong.has_value());
        EXPECT_EQ(wrong.error().message, std::string("invalid args `") + key + "` for command `" +
                                             cmd +
                                             "`: invalid type: integer `3`, expected a string");
    }
}

TEST(Commands, TooltipAndTitleFollowThePage) {
    auto test = testing::make_test_app();
    EXPECT_TRUE(test.invoke("update_tray_tooltip", {{"tooltip", "▶ 1:05 - Acme"}})->is_null());
    EXPECT_TRUE(test.invoke("update_tray_title", {{"title", "▶ 1:05"}})->is_null());
    EXPECT_EQ(test.shell().trays.at("main-tray").tooltip, "▶ 1:05 - Acme");
    EXPECT_EQ(test.shell().trays.at("main-tray").title, "▶ 1:05");
}

TEST(Commands, WithoutTheTrayTheCommandsAnswerNull) {
    auto test = testing::make_test_app(false); // no set-up step: no tray
    EXPECT_TRUE(test.invoke("update_tray_menu", state(json::array(), 1, false, false))->is_null());
    EXPECT_TRUE(test.invoke("update_tray_tooltip", {{"tooltip", "x"}})->is_null());
    EXPECT_TRUE(test.invoke("update_tray_title", {{"title", "x"}})->is_null());
}

} // namespace
} // namespace tallyra
