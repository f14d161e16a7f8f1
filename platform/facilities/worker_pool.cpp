#include "platform/facilities/worker_pool.hpp"

#include <algorithm>

namespace platform {

WorkerPool::WorkerPool(std::size_t max_threads)
    : m_max_threads(std::max<std::size_t>(1, max_threads)) {}

WorkerPool::~WorkerPool() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        dropped.swap(m_jobs);
    }
    m_wake.notify_all();
    // Dropped jobs are destroyed here, outside the lock: what they hold may
    // answer a page request on its way out.
    dropped.clear();
    for (auto& thread : m_threads) {
        thread.join();
    }
}

void WorkerPool::post(std::function<void()> job) {
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping) {
            return;
        }
        m_jobs.push_back(std::move(job));
        // An idle thread takes one queued job, and counts as idle until it
        // wakes: the queued jobs beyond the idle threads need threads of
        // their own.
        if (m_jobs.size() > m_idle && m_threads.size() < m_max_threads) {
            m_threads.emplace_back([this] { work(); });
            return;
        }
    }
    m_wake.notify_one();
}

void WorkerPool::work() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            ++m_idle;
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            --m_idle;
            if (m_stopping) {
                return;
            }
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        job();
    }
}

} // namespace platform
