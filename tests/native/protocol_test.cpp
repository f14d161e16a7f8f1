// The command protocol as the page meets it: malformed messages, the access
// check, facilities, events.

#include "platform/facilities/opener.hpp"
#include "platform/json_text.hpp"
#include "test_app.hpp"

#include <filesystem>
#include <fstream>
#include <glib.h>

namespace tallyra {
namespace {

using nlohmann::json;

// json(message) wraps each text as a JSON string, so the shell receives raw text and must parse it
// itself. The texts cover non-JSON, an empty message, non-object values, a missing or non-string
// cmd, and args that are not an object. Each must be refused with the common "Invalid command
// message: " prefix.
TEST(Protocol, MalformedMessagesAreAnsweredWithAnError) {
    auto test = testing::make_test_app();
    const char* messages[] = {
        "not json",
        "",
        "[1, 2]",
        "\"text\"",
        "{}",
        R"({"cmd": 5})",
        R"({"args": {}})",
        R"({"cmd": "get_app_version", "args": [1]})",
        R"({"cmd": "get_app_version", "args": 3})",
    };
    for (const char* message : messages) {
        auto answer = test.shell().invoke(*test, "main", json(message));
        // ASSERT stops at the first message that is wrongly accepted, so error() is never read
        // from a success.
        ASSERT_FALSE(answer.has_value()) << message;
        EXPECT_TRUE(answer.error().message.starts_with("Invalid command message: "))
            << answer.error().message;
    }
    // A message without args is a command without arguments.
    EXPECT_EQ(*test.shell().invoke(*test, "main", json(R"({"cmd": "get_app_version"})")),
              build_settings::version);
}

TEST(Protocol, IntegersBeyondSixtyFourBitsStayIntegers) {
    // The message text as the page posts it: the id is out of range, not a
    // floating point number.
    auto test = testing::make_test_app();
    // The id 2^64 inside `projects` is refused with the reader's own message, prefixed by the
    // argument name and the command.
    auto answer = test.shell().invoke(
        *test, "main",
        json(R"({"cmd": "update_tray_menu", "args": {"projects": [[18446744073709551616, "a"]],)"
             R"( "timerRunning": false, "timerPaused": false}})"));
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().message,
              "invalid args `projects` for command `update_tray_menu`: invalid value: integer "
              "`18446744073709551616`, expected i64");

    // Every other value keeps its place and kind around such integers,
    // digits inside texts included.
    const std::string long_digits(400, '9');
    // One document mixes an escaped quote in a key, a string that looks like numbers, a 400-digit
    // integer, floats, negatives and UINT64_MAX. It checks that out-of-range integers change
    // nothing around them.
    auto value = platform::parse_json_text(R"({"a\"1": "1e5 \" 99999999999999999999", "b": [1, )" +
                                           long_digits +
                                           R"(, 2.5, -99999999999999999999, -3, )"
                                           R"(18446744073709551615, 1e3]})");
    ASSERT_FALSE(value.is_discarded());
    EXPECT_EQ(value["a\"1"], "1e5 \" 99999999999999999999");
    const auto& b = value["b"];
    ASSERT_EQ(b.size(), 7u);
    EXPECT_EQ(b[0], 1);
    // out_of_range_integer gives back the original digits of an integer that did not fit, and
    // nullopt for an ordinary number, as b[0] shows.
    EXPECT_EQ(platform::out_of_range_integer(b[1]), long_digits);
    EXPECT_EQ(b[2], 2.5);
    EXPECT_EQ(platform::out_of_range_integer(b[3]), "-99999999999999999999");
    EXPECT_EQ(b[4], -3);
    // 18446744073709551615 fits an unsigned 64-bit integer, so it is kept as a normal number
    // rather than as digits.
    EXPECT_EQ(b[5], UINT64_MAX);
    // 1e3 has an exponent, so it stays floating point even though its value is whole.
    EXPECT_TRUE(b[6].is_number_float());
    EXPECT_EQ(platform::out_of_range_integer(b[0]), std::nullopt);

    // Text that is not JSON stays refused, whatever integers it holds.
    for (const char* text : {"[018446744073709551616]", "[18446744073709551616", "[1e400]",
                             "[18446744073709551616 1]"}) {
        // The cases are a leading zero, an unclosed array, an exponent too large for a double, and
        // two values with no comma. Each must still be discarded.
        EXPECT_TRUE(platform::parse_json_text(text).is_discarded()) << text;
    }
}

// JSON.stringify writes a lone UTF-16 half as an escape: such a text is the
// page's own, and only that character is lost.
TEST(Protocol, LoneSurrogateEscapesBecomeReplacementCharacters) {
    // The UTF-8 bytes of U+FFFD, the replacement character.
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        const char* text;
        std::string expected;
    };
    const Case cases[] = {
        {R"(["\udc00"])", fffd},
        {R"(["\uD800"])", fffd},
        {R"(["a\ud800b"])", "a" + fffd + "b"},
        {R"(["\ud800\u0041"])", fffd + "A"},
        {R"(["\ud800\ud800\udc00"])", fffd + "\xF0\x90\x80\x80"},
        {R"(["\udc00\ud800"])", fffd + fffd},
        {R"(["\ud83d\ude00"])", "\xF0\x9F\x98\x80"},
        {R"(["\\udc00"])", "\\udc00"},
        {R"(["\\\udc00"])", "\\" + fffd},
        {R"(["\ud800\n"])", fffd + "\n"},
    };
    for (const auto& row : cases) {
        auto value = platform::parse_json_text(row.text);
        ASSERT_FALSE(value.is_discarded()) << row.text;
        EXPECT_EQ(value[0], row.expected) << row.text;
    }
    // Keys too, and integers out of range beside them keep their digits.
    auto value = platform::parse_json_text(R"({"k\udfff": [18446744073709551616, "\udbff"]})");
    ASSERT_FALSE(value.is_discarded());
    const auto& list = value["k" + fffd];
    EXPECT_EQ(platform::out_of_range_integer(list[0]), "18446744073709551616");
    EXPECT_EQ(list[1], fffd);
    // A broken escape is still no JSON.
    for (const char* text : {R"(["\ud800\u00"])", R"(["\ud8"])", R"(["\ud800)"}) {
        EXPECT_TRUE(platform::parse_json_text(text).is_discarded()) << text;
    }

    // The tray takes such names and texts, and later messages still reach it.
    auto test = testing::make_test_app();
    // Project names containing lone halves reach the tray, and both the array and the object
    // record forms are accepted in one list.
    auto menu = test.shell().invoke(
        *test, "main",
        json(R"({"cmd": "update_tray_menu", "args": {"projects": [[1, "Acme \udc00"],)"
             R"( {"id": 2, "name": "\ud83d"}], "selectedProjectId": 1,)"
             R"( "timerRunning": false, "timerPaused": false}})"));
    ASSERT_TRUE(menu.has_value()) << menu.error().message;
    // The tray's first item holds the projects as children. at(0) throws rather than reading past
    // an empty menu.
    const auto& projects = test.shell().trays.at("main-tray").menu.items.at(0).children;
    ASSERT_EQ(projects.size(), 2u);
    // The selected project (id 1) gets a leading mark. The other project is indented with three
    // spaces.
    EXPECT_EQ(projects[0].text, "\xE2\x9C\x93 Acme " + fffd);
    EXPECT_EQ(projects[1].text, "   " + fffd);
    // The tooltip message comes after the menu update, which shows that later commands are still
    // served.
    ASSERT_TRUE(test.shell()
                    .invoke(*test, "main",
                            json(R"({"cmd": "update_tray_tooltip",)"
                                 R"( "args": {"tooltip": "\u25b6 0:01 - \ud800x"}})"))
                    .has_value());
    EXPECT_EQ(test.shell().trays.at("main-tray").tooltip, "\xE2\x96\xB6 0:01 - " + fffd + "x");
}

// Each row sets the window label, whether the page is the app's own content, and the command.
// Ungranted commands, a granted command from foreign content, and a granted command from a window
// other than "main" are all refused by the ACL. A granted command with no facility behind it gets
// a different message.
TEST(Protocol, FacilityCommandsAreJudgedBeforeTheyRun) {
    auto test = testing::make_test_app();
    struct Row {
        const char* label;
        bool own_content;
        const char* cmd;
        const char* error; // empty: admitted
    };
    const Row rows[] = {
        {"main", true, "plugin:window|close", "Command plugin:window|close not allowed by ACL"},
        {"main", true, "plugin:dialog|confirm", "Command plugin:dialog|confirm not allowed by ACL"},
        {"main", true, "plugin:shell|execute", "Command plugin:shell|execute not allowed by ACL"},
        {"main", true, "plugin:log|log", "Command plugin:log|log not allowed by ACL"},
        {"main", false, "plugin:window|show", "Command plugin:window|show not allowed by ACL"},
        {"other", true, "plugin:window|show", "Command plugin:window|show not allowed by ACL"},
        // Granted, but nothing here serves it.
        {"main", true, "plugin:menu|new", "Command plugin:menu|new is not supported"},
        {"main", true, "plugin:window|show", ""},
    };
    for (const auto& row : rows) {
        auto answer = test.shell().invoke(
            *test, row.label, {{"cmd", row.cmd}, {"args", json::object()}}, row.own_content);
        // An empty error string marks a row that must be admitted; testing its first character
        // avoids a string comparison.
        if (*row.error) {
            ASSERT_FALSE(answer.has_value()) << row.cmd;
            EXPECT_EQ(answer.error().message, row.error);
        } else {
            // On an unexpected refusal the message is printed; reading error() there is sound only
            // because has_value() failed.
            EXPECT_TRUE(answer.has_value()) << row.cmd << ": " << answer.error().message;
        }
    }
}

// An event emitted before any subscription leaves no script. After "show-about" is subscribed with
// handler 7, only that event produces a script, and "show-help" produces none.
TEST(Protocol, EventsReachOnlyConfirmedSubscriptions) {
    auto test = testing::make_test_app();
    auto& scripts = test.shell().windows.at("main").scripts;
    (void)test->emit("show-about", nullptr); // before any subscription: lost
    EXPECT_TRUE(scripts.empty());

    auto id = test.invoke("plugin:event|listen", {{"event", "show-about"}, {"handler", 7}});
    ASSERT_TRUE(id.has_value());
    (void)test->emit("show-about", nullptr);
    (void)test->emit("show-help", "shortcuts");
    ASSERT_EQ(scripts.size(), 1u);
    // The script must call dispatch with the page's handler number and carry the event name.
    EXPECT_NE(scripts[0].find("dispatch(7, "), std::string::npos) << scripts[0];
    EXPECT_NE(scripts[0].find(R"("event":"show-about")"), std::string::npos) << scripts[0];

    // An id that no subscription has leaves every subscription in place, also
    // one that shares its low 32 bits with a real id.
    for (json unknown :
         {json(0), json(-1), json(std::int64_t{1} << 32 | id->get<std::int64_t>())}) {
        ASSERT_TRUE(
            test.invoke("plugin:event|unlisten", {{"event", "show-about"}, {"eventId", unknown}})
                .has_value());
    }
    (void)test->emit("show-about", nullptr);
    EXPECT_EQ(scripts.size(), 2u);

    // Only the real id removes the subscription, after which emits add no script.
    ASSERT_TRUE(test.invoke("plugin:event|unlisten", {{"event", "show-about"}, {"eventId", *id}})
                    .has_value());
    (void)test->emit("show-about", nullptr);
    EXPECT_EQ(scripts.size(), 2u);
}

// reload_page drops the old page's subscriptions, so an event emitted right after the reload
// reaches nothing. Subscribing once more yields exactly one script, not two.
TEST(Protocol, AReloadedPageGetsEachEventOnce) {
    // The new page numbers its handlers from 1 again and subscribes anew; the
    // old page's subscriptions would call the same numbers a second time.
    auto test = testing::make_test_app();
    auto& scripts = test.shell().windows.at("main").scripts;
    auto listen = [&] {
        return test.invoke("plugin:event|listen", {{"event", "tray-timer-toggle"}, {"handler", 1}})
            .has_value();
    };
    ASSERT_TRUE(listen());
    test.shell().reload_page(*test, "main");
    (void)test->emit("tray-timer-toggle", nullptr);
    EXPECT_TRUE(scripts.empty());

    ASSERT_TRUE(listen());
    (void)test->emit("tray-timer-toggle", nullptr);
    EXPECT_EQ(scripts.size(), 1u);
}

// A read is refused with "forbidden path: " until the path has been returned by the open dialog.
// After that the file's bytes come back base64-encoded. A different spelling of the same path is
// still refused.
TEST(Protocol, FilesAreReadOnlyAfterTheUserPickedThem) {
    auto test = testing::make_test_app();
    auto folder = std::filesystem::temp_directory_path() / "tallyra-fs-test";
    std::filesystem::create_directories(folder);
    auto receipt = (folder / "kvitto.pdf").string();
    // The explicit length 6 keeps the embedded NUL; the round trip checks that binary content
    // survives.
    std::ofstream(receipt, std::ios::binary) << std::string("%PDF\0x", 6);

    auto refused = test.invoke("plugin:fs|read_file", {{"path", receipt}});
    ASSERT_FALSE(refused.has_value());
    // starts_with, because the message may continue after the path.
    EXPECT_TRUE(refused.error().message.starts_with("forbidden path: " + receipt));

    // The headless dialog will answer this path as the user's choice.
    test.shell().next_dialog_path = receipt;
    auto picked = test.invoke(
        "plugin:dialog|open",
        {{"options", {{"filters", {{{"name", "Kvitton"}, {"extensions", {"pdf", "jpg"}}}}}}}});
    ASSERT_TRUE(picked.has_value()) << picked.error().message;
    EXPECT_EQ(*picked, receipt);

    auto read = test.invoke("plugin:fs|read_file", {{"path", receipt}});
    ASSERT_TRUE(read.has_value()) << read.error().message;
    gsize length = 0;
    // The answer is a base64 string, decoded with GLib; `length` receives the decoded size, which
    // the NUL byte makes necessary.
    guchar* bytes = g_base64_decode(read->get<std::string>().c_str(), &length);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), length), std::string("%PDF\0x", 6));
    g_free(bytes);

    // Another spelling of the same file was never handed out.
    auto other = test.invoke("plugin:fs|read_file", {{"path", folder.string() + "/./kvitto.pdf"}});
    EXPECT_FALSE(other.has_value());

    // Cancelling answers null.
    EXPECT_TRUE(test.invoke("plugin:dialog|open")->is_null());
    // Removes the temporary folder so that later runs start without the file.
    std::filesystem::remove_all(folder);
}

// A folder picked through the dialog is granted, but reading it fails with "not a regular file"
// after the I/O prefix and path.
TEST(Protocol, AFileThatCannotBeReadIsAnsweredWithAnError) {
    // The picked path no longer names a readable file (here: a folder took
    // its place); the read fails like any I/O error and must be answered.
    auto test = testing::make_test_app();
    auto folder = std::filesystem::temp_directory_path() / "tallyra-fs-unreadable";
    std::filesystem::create_directories(folder);
    test.shell().next_dialog_path = folder.string();
    ASSERT_TRUE(test.invoke("plugin:dialog|open").has_value());

    auto read = test.invoke("plugin:fs|read_file", {{"path", folder.string()}});
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().message,
              "failed to read file at path: " + folder.string() + ": not a regular file");
    std::filesystem::remove_all(folder);
}

// is_openable_address accepts http, https, mailto and tel without regard to case. It refuses file,
// javascript, ftp, text that looks like a command-line option, and the empty string.
TEST(Protocol, OpenerTakesOnlyWebMailAndTelephoneAddresses) {
    struct Row {
        const char* address;
        bool allowed;
    };
    const Row rows[] = {
        {"https://tallyra.se/register", true}, {"http://example.org", true},
        {"mailto:support@tallyra.se", true},   {"tel:+4681234567", true},
        {"HTTPS://TALLYRA.SE", true},          {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},        {"--help", false},
        {"ftp://example.org", false},          {"", false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(platform::is_openable_address(row.address), row.allowed) << row.address;
    }
    std::vector<std::vector<std::string>> launched;
    // The facility receives a launcher that records argv instead of starting a program, and
    // answers ok. launched therefore lists each launch the facility attempted.
    platform::OpenerFacility opener([&](const std::vector<std::string>& argv) {
        launched.push_back(argv);
        return platform::ok();
    });
    auto test = testing::make_test_app();
    std::optional<platform::Result<json>> answer;
    // The Invocation's callback stores the answer, so the test can read what handle("open", ...)
    // replied.
    platform::Invocation ok_call(*test, "plugin:shell|open", {{"path", "https://tallyra.se"}},
                                 "main", [&](platform::Result<json> r) { answer = r; });
    opener.handle("open", ok_call);
    ASSERT_TRUE(answer && answer->has_value());
    platform::Invocation bad_call(*test, "plugin:shell|open", {{"path", "file:///etc/passwd"}},
                                  "main", [&](platform::Result<json> r) { answer = r; });
    // The file address must be refused before the launcher is called, so launched ends with the
    // single xdg-open call.
    opener.handle("open", bad_call);
    ASSERT_TRUE(answer && !answer->has_value());
    EXPECT_EQ(launched,
              (std::vector<std::vector<std::string>>{{"xdg-open", "https://tallyra.se"}}));
}

} // namespace
} // namespace tallyra
