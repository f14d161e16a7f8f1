#pragma once
// One thread that drives any number of libcurl transfers through one multi
// handle: a transfer that stalls, or that waits for its reader, costs no
// thread and holds up no other.

#include "platform/facilities/curl_handles.hpp"

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace platform {

class CurlLoop {
public:
    using Clock = std::chrono::steady_clock;

    // A transfer on the loop. Every call comes on the loop's thread, after
    // the loop has taken the transfer's handle out.
    class Client {
    public:
        virtual ~Client() = default;
        // libcurl is done with the handle.
        virtual void finished(CURLcode code) = 0;
        // When the loop takes the transfer out unfinished: it has waited too
        // long (unless it moves before), or it is no longer wanted.
        virtual std::optional<Clock::time_point> deadline() const = 0;
        // Taken out at its deadline, its connection closed.
        virtual void expired() = 0;
    };

    CurlLoop();
    // Stops the thread; every handle must have been taken out by then.
    ~CurlLoop();
    CurlLoop(const CurlLoop&) = delete;
    CurlLoop& operator=(const CurlLoop&) = delete;

    // Runs `task` on the loop's thread, which starts with the first task.
    // Safe from any thread; after stop() the task is dropped.
    void post(std::function<void()> task);
    // Ends the thread and drops the tasks it has not run. From then on, the
    // calls below belong to the thread that stopped the loop.
    void stop();

    // --- on the loop's thread ---------------------------------------------
    // False when libcurl refuses the handle.
    bool add(CURL* handle, Client& client);
    // Takes a handle out before its end, and closes its connection rather
    // than give it another transfer; nothing when it is not in.
    void remove(CURL* handle);

private:
    void run();
    void take_finished();
    // Ends the transfers whose deadline passed; answers how long the loop may
    // wait for the next one.
    std::chrono::milliseconds take_expired();

    curl::MultiPtr m_multi;
    std::map<CURL*, Client*> m_clients;

    std::mutex m_mutex;
    std::deque<std::function<void()>> m_tasks;
    bool m_stopped = false;
    std::thread m_thread;
};

} // namespace platform
