// A page whose process ends is loaded again: at once, then after growing
// pauses, then at a slow pace while it keeps ending; a page that lives a
// minute starts afresh.

#include "platform/page_recovery.hpp"

#include <gtest/gtest.h>

namespace tallyra {
namespace {

using namespace std::chrono_literals;
using platform::PageRecovery;

// Each row: how long the page lived after it was loaded, and the pause that
// its end gets. The page is loaded again when the pause is over.
struct Life {
    std::chrono::milliseconds lived;
    std::chrono::milliseconds pause;
};

void live_through(PageRecovery& recovery, PageRecovery::Clock::time_point at,
                  std::initializer_list<Life> rows) {
    recovery.page_loading(at);
    int row_number = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(++row_number);
        at += row.lived;
        EXPECT_EQ(recovery.page_ended(at), row.pause);
        at += row.pause;
        recovery.page_loading(at);
    }
}

const auto start = PageRecovery::Clock::time_point{} + 1h;

TEST(PageRecovery, NeverGivesUpAndSlowsDownWhileThePageKeepsEnding) {
    PageRecovery recovery;
    live_through(recovery, start,
                 {
                     {100ms, 0ms},
                     {100ms, 1000ms},
                     {100ms, 2000ms},
                     {100ms, 4000ms},
                     {100ms, 8000ms},
                     {100ms, 30000ms},
                     {100ms, 30000ms},
                     {59s, 30000ms}, // less than a minute: still the same row
                     {60s, 0ms},     // settled: a new row starts at once
                     {100ms, 1000ms},
                 });
}

TEST(PageRecovery, APageThatLivesAMinuteEachTimeIsAlwaysLoadedAtOnce) {
    PageRecovery recovery;
    live_through(recovery, start, {{60s, 0ms}, {60s, 0ms}, {90s, 0ms}, {10min, 0ms}});
}

TEST(PageRecovery, ThePageOfTheStartEndingCountsAsTheFirstEnding) {
    PageRecovery recovery;
    EXPECT_EQ(recovery.page_ended(start), 0ms);
    recovery.page_loading(start);
    EXPECT_EQ(recovery.page_ended(start + 1s), 1000ms);
}

// A reload the user asks for before the pause is over counts from its own
// start: the row goes on when that page ends soon, and ends when it lives.
TEST(PageRecovery, AnEarlyReloadCountsFromWhenItStarted) {
    PageRecovery recovery;
    recovery.page_loading(start);
    for (int ending = 0; ending < 6; ++ending) {
        (void)recovery.page_ended(start);
    }
    recovery.page_loading(start + 2s); // the user acted during the slow pause
    EXPECT_EQ(recovery.page_ended(start + 3s), 30000ms);
    recovery.page_loading(start + 4s);
    EXPECT_EQ(recovery.page_ended(start + 64s), 0ms);
}

} // namespace
} // namespace tallyra
