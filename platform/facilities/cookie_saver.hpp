#pragma once
// Writes a cookie jar to disk on a thread of its own, so that no transfer
// waits for the disk or for another instance that holds the jar's folder
// locked. Requests that come while a save runs make one more save after it,
// not one each; a save that found the folder locked is tried again later.

#include "platform/result.hpp"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace platform {

class CookieSaver {
public:
    using Clock = std::chrono::steady_clock;
    // Writes the jar, waiting for the folder's lock until the deadline at
    // most: true when written, false when the folder stayed locked.
    using Save = std::function<Result<bool>(Clock::time_point lock_deadline)>;

    // How long one attempt waits for another instance's lock.
    static constexpr std::chrono::milliseconds lock_wait{1000};
    // The pause before the next attempt after the folder stayed locked.
    static constexpr std::chrono::milliseconds retry_after{1000};

    explicit CookieSaver(Save save);
    // finish(), with one lock wait as its limit.
    ~CookieSaver();
    CookieSaver(const CookieSaver&) = delete;
    CookieSaver& operator=(const CookieSaver&) = delete;

    // Asks for a save soon; never waits. Safe from any thread.
    void request();
    // Writes what is still asked for and ends the thread, spending about
    // `limit` at most on a folder that stays locked (one attempt under way
    // when it is called may add a lock wait). Later requests are dropped.
    void finish(std::chrono::milliseconds limit);

private:
    void run();
    // Says once why saving fails, and nothing more while it keeps failing so.
    void report(const std::string& reason);

    const Save m_save;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_pending = false;
    bool m_finishing = false;
    Clock::time_point m_final_deadline;
    std::string m_reported;
    std::thread m_thread;
};

} // namespace platform
