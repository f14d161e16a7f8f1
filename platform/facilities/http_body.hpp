#pragma once
// The body of one HTTP response on its way to the page: the transfer writes
// pieces in on the curl loop's thread, `fetch_read_body` takes them out. A read
// waits for the next piece or the end; while the page has much unread the
// transfer is paused, so a large body never piles up in memory, and resumed
// once the page has read.

#include "platform/invocation.hpp"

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
    enum class Write { taken, full, cancelled };
    static constexpr std::size_t unread_limit = 1 << 20;

    // How the body reaches its transfer; each runs off any lock, on the
    // reader's thread.
    struct Writer {
        std::function<void()> resume; // a piece was refused as `full`; there is room now
        std::function<void()> stop;   // the body was cancelled
    };

    // `ended` runs once, off any lock, when the page has been given the end
    // (or the failure) of the body.
    HttpBody(Kind kind, AnswerPoster poster, Writer writer, std::function<void()> ended);
    HttpBody(const HttpBody&) = delete;
    HttpBody& operator=(const HttpBody&) = delete;

    // --- the transfer's side (the curl loop's thread) ---------------------
    // `full`: the piece was not taken, the writer must wait for `resume`;
    // `cancelled`: the transfer must stop.
    Write write(std::string_view piece);
    // The transfer is over; a failure reaches the page after the pieces
    // that arrived before it.
    void finish(Result<void> outcome);

    // --- the page's side (the main thread) --------------------------------
    // Answers {data, done} now when it can, else when the next piece arrives.
    void read(Invocation& invocation);
    // Fails waiting reads and has the writer stopped.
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

    AnswerPoster m_poster;
    Writer m_writer;
    std::function<void()> m_ended;
    const bool m_discard; // a response that has no body: pieces are dropped

    std::mutex m_mutex;
    std::string m_unread;
    bool m_writer_waits = false;           // refused a piece as `full`
    bool m_resume_due = false;             // room made since; the reader resumes the writer
    std::optional<Result<void>> m_outcome; // set when the transfer is over
    bool m_cancelled = false;
    bool m_end_given = false;
    bool m_ended_ran = false;
    std::deque<std::shared_ptr<Invocation>> m_readers;
};

} // namespace platform
