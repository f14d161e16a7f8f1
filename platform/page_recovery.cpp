#include "platform/page_recovery.hpp"

#include <algorithm>

namespace platform {

std::optional<std::chrono::milliseconds> PageRecovery::page_ended(Clock::time_point now) {
    std::erase_if(m_endings, [&](Clock::time_point ended) { return now - ended >= window; });
    m_endings.push_back(now);
    const std::size_t count = m_endings.size();
    if (count > max_reloads) {
        return std::nullopt;
    }
    if (count == 1) {
        return std::chrono::milliseconds{0};
    }
    return first_pause * (1 << (count - 2));
}

} // namespace platform
