#include "platform/facilities/curl_loop.hpp"

#include <algorithm>
#include <vector>

namespace platform {

namespace {

// With nothing that can expire, the loop sleeps until a task wakes it.
constexpr std::chrono::milliseconds no_deadline = std::chrono::minutes(10);

} // namespace

CurlLoop::CurlLoop() {
    curl::ensure_global_init();
    m_multi.reset(curl_multi_init());
    // One exchange at a time on each connection, HTTP/2 ones too. Back-pressure
    // then holds as it does on HTTP/1.1: a paused exchange's connection goes
    // unread and the server waits, where libcurl 7.88 goes on reading a shared
    // HTTP/2 connection and keeps what a paused stream receives, as far as
    // the stream's window lets the server send (megabytes each). And a
    // connection that went silent is closed with the exchange that gave up
    // on it, rather than kept by another exchange for every later request.
    if (m_multi) {
        curl_multi_setopt(m_multi.get(), CURLMOPT_PIPELINING, CURLPIPE_NOTHING);
    }
}

CurlLoop::~CurlLoop() {
    stop();
}

void CurlLoop::post(std::function<void()> task) {
    {
        std::lock_guard lock(m_mutex);
        if (m_stopped || !m_multi) {
            return;
        }
        m_tasks.push_back(std::move(task));
        if (!m_thread.joinable()) {
            m_thread = std::thread([this] { run(); });
            return;
        }
    }
    curl_multi_wakeup(m_multi.get());
}

void CurlLoop::stop() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(m_mutex);
        if (m_stopped) {
            return;
        }
        m_stopped = true;
        dropped.swap(m_tasks);
    }
    if (m_thread.joinable()) {
        curl_multi_wakeup(m_multi.get());
        m_thread.join();
    }
    // Outside the lock: what the tasks hold may answer the page on its way out.
    dropped.clear();
}

bool CurlLoop::add(CURL* handle, Client& client) {
    if (!m_multi || curl_multi_add_handle(m_multi.get(), handle) != CURLM_OK) {
        return false;
    }
    m_clients[handle] = &client;
    return true;
}

void CurlLoop::remove(CURL* handle) {
    if (m_clients.erase(handle) > 0) {
        // Whoever stopped the transfer, its connection may be why: one that
        // went silent. libcurl closes an HTTP/1.1 connection whose exchange
        // was cut short, but keeps an HTTP/2 one for the next request.
        curl_easy_setopt(handle, CURLOPT_FORBID_REUSE, 1L);
        curl_multi_remove_handle(m_multi.get(), handle);
    }
}

void CurlLoop::run() {
    for (;;) {
        std::deque<std::function<void()>> tasks;
        {
            std::lock_guard lock(m_mutex);
            if (m_stopped) {
                return;
            }
            tasks.swap(m_tasks);
        }
        for (auto& task : tasks) {
            task();
        }
        int running = 0;
        curl_multi_perform(m_multi.get(), &running);
        take_finished();
        const auto wait = take_expired();
        curl_multi_poll(m_multi.get(), nullptr, 0, static_cast<int>(wait.count()), nullptr);
    }
}

void CurlLoop::take_finished() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(m_multi.get(), &left)) {
        if (message->msg != CURLMSG_DONE) {
            continue;
        }
        // The message dies with the handle's removal.
        CURL* handle = message->easy_handle;
        const CURLcode code = message->data.result;
        auto found = m_clients.find(handle);
        if (found == m_clients.end()) {
            continue;
        }
        Client* client = found->second;
        // Done: libcurl has already kept or closed its connection.
        m_clients.erase(found);
        curl_multi_remove_handle(m_multi.get(), handle);
        client->finished(code);
    }
}

std::chrono::milliseconds CurlLoop::take_expired() {
    const auto now = Clock::now();
    std::vector<CURL*> expired;
    auto wait = no_deadline;
    for (const auto& [handle, client] : m_clients) {
        const auto deadline = client->deadline();
        if (!deadline) {
            continue;
        }
        if (*deadline <= now) {
            expired.push_back(handle);
        } else {
            // Rounded up, so the loop never wakes just before the deadline.
            wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(*deadline - now));
        }
    }
    for (CURL* handle : expired) {
        // An earlier one's end may have taken this one out already.
        auto found = m_clients.find(handle);
        if (found == m_clients.end()) {
            continue;
        }
        Client* client = found->second;
        remove(handle);
        client->expired();
    }
    return expired.empty() ? wait : std::chrono::milliseconds(0);
}

} // namespace platform
