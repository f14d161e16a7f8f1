#pragma once
// How a window answers the end of its page's process: the page is loaded
// again, at once the first time and after growing pauses while it keeps
// ending soon after each load, then at a slow pace for as long as that goes
// on. It is never given up: the page holds the run, and a window without it
// can neither show nor stop that run. (A page that crashes on load must not
// keep the machine busy, hence the slow pace; the window loads it sooner when
// the user turns to the program.)

#include <chrono>
#include <cstddef>
#include <optional>

namespace platform {

class PageRecovery {
public:
    using Clock = std::chrono::steady_clock;

    // Reloads in a row at a quick pace: the pause before the n-th of them is
    // `first_pause` doubled n-2 times (none before the first).
    static constexpr std::size_t quick_reloads = 5;
    static constexpr std::chrono::milliseconds first_pause{1000};
    // The pause before each later reload of the row.
    static constexpr std::chrono::milliseconds slow_pause{30000};
    // A page that lives this long after it was loaded ends the row.
    static constexpr std::chrono::seconds settled{60};

    // The page's process ended at `now`: the pause before loading the page
    // again.
    std::chrono::milliseconds page_ended(Clock::time_point now);
    // The page is loaded again at `now`, after the pause or sooner.
    void page_loading(Clock::time_point now);

private:
    std::size_t m_endings = 0;                 // in the current row
    std::optional<Clock::time_point> m_loaded; // when the page was last loaded again
};

} // namespace platform
