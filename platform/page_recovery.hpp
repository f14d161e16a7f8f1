#pragma once
// How a window answers the end of its page's process: the page is loaded
// again, at once the first time and after growing pauses when it keeps
// ending, and not at all once it has ended too often in a short time (a page
// that crashes on load must not keep the machine busy for ever).

#include <chrono>
#include <optional>
#include <vector>

namespace platform {

class PageRecovery {
public:
    using Clock = std::chrono::steady_clock;

    // Reloads allowed within `window`; the pause before the n-th of them is
    // `first_pause` doubled n-2 times (none before the first).
    static constexpr std::size_t max_reloads = 5;
    static constexpr std::chrono::seconds window{60};
    static constexpr std::chrono::milliseconds first_pause{1000};

    // The page's process ended at `now`: the pause before loading the page
    // again, or nothing when the page is given up.
    std::optional<std::chrono::milliseconds> page_ended(Clock::time_point now);

private:
    std::vector<Clock::time_point> m_endings; // those within `window` of the last
};

} // namespace platform
