// Messages a hostile page may post: each is answered, none stops the shell.

#include "platform/message_parser.hpp"
#include "test_app.hpp"

namespace tallyra {
namespace {

std::string nested(std::size_t levels, std::string_view open = "[", std::string_view close = "]") {
    std::string text;
    text.reserve(levels * (open.size() + close.size()) + 1);
    for (std::size_t i = 0; i < levels; ++i) {
        text += open;
    }
    text += "0";
    for (std::size_t i = 0; i < levels; ++i) {
        text += close;
    }
    return text;
}

std::string command(std::string_view args) {
    return R"({"cmd": "get_app_version", "args": {"a": )" + std::string(args) + "}}";
}

TEST(HostileMessages, EveryMessageIsAnsweredAndTheShellLives) {
    auto test = testing::make_test_app();
    struct Row {
        std::string name;
        std::string message;
        std::string error; // empty: the version is answered
    };
    const std::string too_deep = "Invalid command message: nested deeper than 128 levels";
    const std::string not_json = "Invalid command message: not valid JSON";
    // The message itself and `args` take two of the 128 levels.
    const Row rows[] = {
        {"deepest allowed", command(nested(126)), ""},
        {"one level too deep", command(nested(127)), too_deep},
        {"300,000 arrays", command(nested(300'000)), too_deep},
        {"300,000 objects", command(nested(300'000, R"({"a":)", "}")), too_deep},
        {"deep and never closed", command(std::string(300'000, '[')), too_deep},
        {"deep at the top", nested(300'000), too_deep},
        {"deep inside the name", R"({"cmd": )" + nested(300'000) + "}", too_deep},
        {"8 MB text", command('"' + std::string(8 << 20, 'x') + '"'), ""},
        {"wide and valid", command([] {
             std::string list = "[0";
             for (int i = 0; i < 200'000; ++i) {
                 list += ",0";
             }
             return list + "]";
         }()),
         ""},
        {"bytes that are not UTF-8", command("\"\xff\xfe\""), not_json},
        {"a lone surrogate", command(R"("\ud800")"), ""},
        {"a lone surrogate written out", command("\"\xed\xa0\x80\""), not_json},
        {"a NUL byte", command(std::string("\"a\0b\"", 5)), not_json},
        {"trailing text", command("1") + " extra", not_json},
        {"a comment", command("/* no */ 1"), not_json},
        {"a number beyond double", command("1e999"), not_json},
    };
    for (const auto& row : rows) {
        auto answer = test.shell().invoke(*test, "main", nlohmann::json(row.message));
        if (row.error.empty()) {
            EXPECT_EQ(answer ? answer->dump() : answer.error().message,
                      nlohmann::json(build_settings::version).dump())
                << row.name;
        } else {
            EXPECT_EQ(answer ? answer->dump() : answer.error().message, row.error) << row.name;
        }
    }
}

TEST(HostileMessages, TheBoundHoldsForAnyDepthLimit) {
    EXPECT_TRUE(platform::parse_message(nested(3), 4).has_value());
    EXPECT_FALSE(platform::parse_message(nested(5), 4).has_value());
    EXPECT_TRUE(platform::parse_message("7", 0).has_value());
}

} // namespace
} // namespace tallyra
