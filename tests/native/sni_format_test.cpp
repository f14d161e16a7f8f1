// What the tray puts on the bus: the icon as ARGB32 pixmap bytes and menu
// texts as dbusmenu labels.

#include "platform/gtk/sni_format.hpp"

#include <gtest/gtest.h>

namespace platform::gtk {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct IconRow {
    const char* name;
    Bytes rgba;
    std::uint32_t width;
    std::uint32_t height;
    Bytes expected;
};

TEST(SniFormat, IconPixelsBecomeArgbInNetworkOrder) {
    const IconRow rows[] = {
        {"one pixel", {0x10, 0x20, 0x30, 0x40}, 1, 1, {0x40, 0x10, 0x20, 0x30}},
        {"two rows keep their order",
         {0xff, 0x00, 0x80, 0x00, 0x01, 0x02, 0x03, 0xff},
         1,
         2,
         {0x00, 0xff, 0x00, 0x80, 0xff, 0x01, 0x02, 0x03}},
        {"bytes beyond the size are not pixels", {1, 2, 3, 4, 9, 9, 9, 9}, 1, 1, {4, 1, 2, 3}},
        {"too few bytes for the size", {1, 2, 3, 4, 5, 6, 7}, 2, 1, {}},
        {"no pixels", {}, 0, 0, {}},
        {"a zero width", {1, 2, 3, 4}, 0, 1, {}},
    };
    for (const auto& row : rows) {
        const Icon icon{row.rgba, row.width, row.height};
        EXPECT_EQ(argb32_from_rgba(icon), row.expected) << row.name;
    }
}

TEST(SniFormat, UnderscoresStayVisibleInMenuLabels) {
    const std::pair<const char*, const char*> rows[] = {
        {"Alpha_1", "Alpha__1"},
        {"_", "__"},
        {"a__b", "a____b"},
        {"▶ Starta timer", "▶ Starta timer"},
        {"", ""},
    };
    for (const auto& [text, expected] : rows) {
        EXPECT_EQ(dbusmenu_label(text), expected) << text;
    }
}

} // namespace
} // namespace platform::gtk
