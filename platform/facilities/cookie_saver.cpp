#include "platform/facilities/cookie_saver.hpp"

#include <algorithm>
#include <cstdio>

namespace platform {

CookieSaver::CookieSaver(Save save) : m_save(std::move(save)) {}

CookieSaver::~CookieSaver() {
    finish(lock_wait);
}

void CookieSaver::request() {
    std::lock_guard lock(m_mutex);
    if (m_finishing) {
        return;
    }
    m_pending = true;
    // The thread starts with the first save, so a jar never saved costs none.
    if (!m_thread.joinable()) {
        m_thread = std::thread([this] { run(); });
        return;
    }
    m_wake.notify_one();
}

void CookieSaver::finish(std::chrono::milliseconds limit) {
    {
        std::lock_guard lock(m_mutex);
        if (!m_finishing) {
            m_finishing = true;
            m_final_deadline = Clock::now() + limit;
        }
    }
    m_wake.notify_one();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void CookieSaver::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_pending || m_finishing; });
        if (!m_pending) {
            return;
        }
        m_pending = false;
        auto deadline = Clock::now() + lock_wait;
        if (m_finishing) {
            deadline = std::min(deadline, m_final_deadline);
        }
        lock.unlock();
        auto saved = m_save(deadline);
        lock.lock();
        if (!saved) {
            // Tried again with the next cookie that arrives, not before: the
            // same fault would only fail again.
            report(saved.error().message);
            continue;
        }
        if (*saved) {
            m_reported.clear();
            continue;
        }
        // Another instance holds the folder: nothing was written, and the
        // jar's changes wait for the next attempt.
        m_pending = true;
        if (m_finishing) {
            if (Clock::now() >= m_final_deadline) {
                report("another instance kept the folder of the cookie file locked");
                return;
            }
            continue;
        }
        m_wake.wait_for(lock, retry_after, [this] { return m_finishing; });
    }
}

void CookieSaver::report(const std::string& reason) {
    if (reason == m_reported) {
        return;
    }
    m_reported = reason;
    std::fprintf(stderr, "Could not save the cookies: %s\n", reason.c_str());
}

} // namespace platform
