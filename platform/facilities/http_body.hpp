#pragma once
// The body of one HTTP response on its way to the page: the transfer's worker
// writes pieces in, `fetch_read_body` takes them out. A read waits for the next
// piece or the end; the writer waits while the page has much unread, so a
// large body never piles up in memory.

#include "platform/invocation.hpp"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace platform {

// Answers an invocation through the main loop; safe from any thread.
using AnswerPoster = std::function<void(std::shared_ptr<Invocation>, Result<nlohmann::json>)>;

class HttpBody {
public:
    enum class Kind { streamed, empty };
    static constexpr std::size_t unread_limit = 1 << 20;

    // `abort` is the transfer's stop flag; `ended` runs once, off any lock,
    // when the page has been given the end (or the failure) of the body.
    HttpBody(Kind kind, std::shared_ptr<std::atomic<bool>> abort, AnswerPoster poster,
             std::function<void()> ended);
    HttpBody(const HttpBody&) = delete;
    HttpBody& operator=(const HttpBody&) = delete;

    // --- the transfer's side (a worker thread) ----------------------------
    // False when the body was cancelled: the transfer must stop.
    bool write(std::string_view piece);
    // The transfer is over; a failure reaches the page after the pieces
    // that arrived before it.
    void finish(Result<void> outcome);

    // --- the page's side (the main thread) --------------------------------
    // Answers {data, done} now when it can, else when the next piece arrives.
    void read(Invocation& invocation);
    // Stops the transfer and fails waiting reads.
    void cancel();

private:
    struct Answer {
        std::shared_ptr<Invocation> reader;
        Result<nlohmann::json> result;
    };
    struct Answers {
        std::deque<Answer> list;
        bool run_ended = false;
    };
    // These three run under the lock: what the waiting reads may be told now.
    Answers take_answers();
    Result<nlohmann::json> take_piece();
    bool take_ended();
    // Off the lock.
    void deliver(Answers answers);

    std::shared_ptr<std::atomic<bool>> m_abort;
    AnswerPoster m_poster;
    std::function<void()> m_ended;
    const bool m_discard; // a response that has no body: pieces are dropped

    std::mutex m_mutex;
    std::condition_variable m_room;
    std::string m_unread;
    std::optional<Result<void>> m_outcome; // set when the transfer is over
    bool m_cancelled = false;
    bool m_end_given = false;
    bool m_ended_ran = false;
    std::deque<std::shared_ptr<Invocation>> m_readers;
};

} // namespace platform
