#include "platform/page_recovery.hpp"

namespace platform {

std::chrono::milliseconds PageRecovery::page_ended(Clock::time_point now) {
    if (!m_loaded || now - *m_loaded >= settled) {
        m_endings = 0;
    }
    ++m_endings;
    if (m_endings == 1) {
        return std::chrono::milliseconds{0};
    }
    if (m_endings > quick_reloads) {
        return slow_pause;
    }
    return first_pause * (1 << (m_endings - 2));
}

void PageRecovery::page_loading(Clock::time_point now) {
    m_loaded = now;
}

} // namespace platform
