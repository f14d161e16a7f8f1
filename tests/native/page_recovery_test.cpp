// A page whose process ends is loaded again: at once, then after growing
// pauses, and given up when it keeps ending within a minute.

#include "platform/page_recovery.hpp"

#include <gtest/gtest.h>

namespace tallyra {
namespace {

using namespace std::chrono_literals;
using platform::PageRecovery;
using Pause = std::optional<std::chrono::milliseconds>;

TEST(PageRecovery, ReloadsAtOnceThenWithGrowingPausesThenGivesUp) {
    PageRecovery recovery;
    const auto start = PageRecovery::Clock::time_point{} + 1h;
    const struct {
        std::chrono::milliseconds at;
        Pause pause;
    } rows[] = {
        {0ms, 0ms},       {100ms, 1000ms},         {1200ms, 2000ms},        {3300ms, 4000ms},
        {7400ms, 8000ms}, {15500ms, std::nullopt}, {15600ms, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.at.count());
        EXPECT_EQ(recovery.page_ended(start + row.at), row.pause);
    }
}

TEST(PageRecovery, EndingsAMinuteApartCountAsFirstEndingsAgain) {
    PageRecovery recovery;
    auto at = PageRecovery::Clock::time_point{} + 1h;
    for (int ending = 0; ending < 10; ++ending, at += 60s) {
        SCOPED_TRACE(ending);
        EXPECT_EQ(recovery.page_ended(at), Pause{0ms});
    }
}

TEST(PageRecovery, OlderEndingsLeaveTheCountAsTheyPassOutOfTheMinute) {
    PageRecovery recovery;
    const auto start = PageRecovery::Clock::time_point{} + 1h;
    for (int ending = 0; ending < 5; ++ending) {
        recovery.page_ended(start + ending * 1s);
    }
    // The first two endings are more than a minute old by now.
    EXPECT_EQ(recovery.page_ended(start + 61s + 500ms), Pause{4000ms});
}

} // namespace
} // namespace tallyra
