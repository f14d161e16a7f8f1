// The tray's project records as the page sends them.

#include "platform/json_text.hpp"
#include "src/project_info.hpp"

#include <gtest/gtest.h>

namespace tallyra {
namespace {

using nlohmann::json;

// One test case: the input text, and either the record it must yield or, when `expected` is empty,
// the exact message the reader must refuse it with.
struct Row {
    std::string input;
    std::optional<ProjectInfo> expected;
    std::string reason = "";
};

// Objects are accepted with fields in any order, and extra fields such as "color" are ignored.
// Two-element arrays are read as [id, name]. Ids span the full int64 range. Any number written
// with a fraction or an exponent is refused as floating point even when its value is whole, so 1e3
// is reported as `1000.0`.
TEST(ProjectInfo, ReadsEachFormAndRefusesTheRest) {
    const Row rows[] = {
        {R"({"id": 1, "name": "Acme"})", ProjectInfo{1, "Acme"}},
        {R"({"name": "Acme", "id": 2, "color": "red"})", ProjectInfo{2, "Acme"}},
        {R"([12, "Site"])", ProjectInfo{12, "Site"}},
        {R"({"id": -1, "name": ""})", ProjectInfo{-1, ""}},
        {R"({"id": -9223372036854775808, "name": "min"})", ProjectInfo{INT64_MIN, "min"}},
        {R"({"id": 9223372036854775807, "name": "max"})", ProjectInfo{INT64_MAX, "max"}},
        {R"({})", std::nullopt, "missing field `id`"},
        {R"({"id": 1})", std::nullopt, "missing field `name`"},
        {R"({"name": "x"})", std::nullopt, "missing field `id`"},
        {R"({"id": 9223372036854775808, "name": "x"})", std::nullopt,
         "invalid value: integer `9223372036854775808`, expected i64"},
        // Beyond what a 64-bit integer holds the text is still an integer, not
        // a floating point number, up to lengths no double can hold.
        {R"({"id": 18446744073709551616, "name": "x"})", std::nullopt,
         "invalid value: integer `18446744073709551616`, expected i64"},
        {R"([-9223372036854775809, "x"])", std::nullopt,
         "invalid value: integer `-9223372036854775809`, expected i64"},
        {R"({"id": 1)" + std::string(400, '0') + R"(, "name": "x"})", std::nullopt,
         "invalid value: integer `1" + std::string(400, '0') + "`, expected i64"},
        {R"({"id": 1e20, "name": "x"})", std::nullopt,
         "invalid type: floating point `1e+20`, expected i64"},
        {R"({"id": 5.0, "name": "x"})", std::nullopt,
         "invalid type: floating point `5.0`, expected i64"},
        {R"({"id": 5.5, "name": "x"})", std::nullopt,
         "invalid type: floating point `5.5`, expected i64"},
        {R"({"id": 1e3, "name": "x"})", std::nullopt,
         "invalid type: floating point `1000.0`, expected i64"},
        {R"({"id": "5", "name": "x"})", std::nullopt, "invalid type: string \"5\", expected i64"},
        {R"({"id": 1, "name": null})", std::nullopt, "invalid type: null, expected a string"},
        {R"([])", std::nullopt, "invalid length 0, expected struct ProjectInfo with 2 elements"},
        {R"([12])", std::nullopt, "invalid length 1, expected struct ProjectInfo with 2 elements"},
        {R"([12, "a", 3])", std::nullopt, "invalid length 3, expected fewer elements in array"},
        {R"("Acme")", std::nullopt, "invalid type: string \"Acme\", expected struct ProjectInfo"},
        {R"(7)", std::nullopt, "invalid type: integer `7`, expected struct ProjectInfo"},
        {R"(null)", std::nullopt, "invalid type: null, expected struct ProjectInfo"},
        {R"(true)", std::nullopt, "invalid type: boolean `true`, expected struct ProjectInfo"},
    };
    // Rows run in order. A failed ASSERT ends the whole test at that row, and streaming row.input
    // names the offending input.
    for (const auto& row : rows) {
        // Read from the text as the shell reads a command message.
        auto value = platform::parse_json_text(row.input);
        // A row that fails here has an input the JSON parser itself refused, so the problem is in
        // the row, not in read_project_info.
        ASSERT_FALSE(value.is_discarded()) << row.input;
        auto read = read_project_info(value);
        if (row.expected) {
            // On an unexpected refusal, the reader's message is printed beside the input.
            ASSERT_TRUE(read.has_value()) << row.input << ": " << read.error().message;
            EXPECT_EQ(*read, *row.expected) << row.input;
        } else {
            ASSERT_FALSE(read.has_value()) << row.input;
            EXPECT_EQ(read.error().message, row.reason) << row.input;
        }
    }
}

// read_project_list accepts both record forms mixed in one list, and an empty array gives an empty
// vector. The first bad element's message becomes the list's error unchanged, with no position
// added. A top-level object is refused as a map.
TEST(ProjectInfo, ListReaderStopsAtTheFirstBadElement) {
    auto list = read_project_list(json::parse(R"([{"id": 1, "name": "a"}, [2, "b"]])"));
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(*list, (std::vector<ProjectInfo>{{1, "a"}, {2, "b"}}));

    // Dereferences without a check, because the empty array must succeed; the optional access
    // would misbehave otherwise.
    EXPECT_TRUE(read_project_list(json::array())->empty());

    // The first element is valid, so the error comes from the second, which lacks "name".
    auto bad = read_project_list(json::parse(R"([[1, "a"], {"id": 2}])"));
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().message, "missing field `name`");

    auto not_a_list = read_project_list(json::parse(R"({"id": 1, "name": "a"})"));
    ASSERT_FALSE(not_a_list.has_value());
    EXPECT_EQ(not_a_list.error().message, "invalid type: map, expected a sequence");
}

} // namespace
} // namespace tallyra
