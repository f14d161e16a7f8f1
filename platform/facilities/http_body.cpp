#include "platform/facilities/http_body.hpp"

#include "platform/facilities/base64.hpp"
#include "platform/facilities/http_types.hpp"

#include <utility>

namespace platform {

HttpBody::HttpBody(Kind kind, AnswerPoster poster, Writer writer, std::function<void()> ended)
    : m_poster(std::move(poster)), m_writer(std::move(writer)), m_ended(std::move(ended)),
      m_discard(kind == Kind::empty) {
    if (m_discard) {
        m_outcome = ok();
    }
}

HttpBody::Write HttpBody::write(std::string_view piece) {
    std::unique_lock lock(m_mutex);
    if (m_cancelled) {
        return Write::cancelled;
    }
    if (m_discard) {
        return Write::taken;
    }
    if (m_unread.size() >= unread_limit) {
        m_writer_waits = true;
        return Write::full;
    }
    m_unread.append(piece);
    auto answers = take_answers();
    lock.unlock();
    deliver(std::move(answers));
    return Write::taken;
}

void HttpBody::finish(Result<void> outcome) {
    std::unique_lock lock(m_mutex);
    if (m_outcome) {
        return;
    }
    m_outcome = std::move(outcome);
    auto answers = take_answers();
    lock.unlock();
    deliver(std::move(answers));
}

void HttpBody::read(Invocation& invocation) {
    std::unique_lock lock(m_mutex);
    if (m_cancelled) {
        lock.unlock();
        invocation.reject(std::string(request_cancelled));
        return;
    }
    if (!m_readers.empty() || (m_unread.empty() && !m_outcome)) {
        m_readers.push_back(std::make_shared<Invocation>(std::move(invocation)));
        return;
    }
    auto result = take_piece();
    const bool run_ended = take_ended();
    const bool resume = std::exchange(m_resume_due, false);
    lock.unlock();
    invocation.answer(std::move(result));
    if (resume && m_writer.resume) {
        m_writer.resume();
    }
    if (run_ended && m_ended) {
        m_ended();
    }
}

void HttpBody::cancel() {
    std::deque<std::shared_ptr<Invocation>> readers;
    {
        std::lock_guard lock(m_mutex);
        if (m_cancelled) {
            return;
        }
        m_cancelled = true;
        m_unread.clear();
        readers.swap(m_readers);
    }
    for (auto& reader : readers) {
        reader->reject(std::string(request_cancelled));
    }
    if (m_writer.stop) {
        m_writer.stop();
    }
}

HttpBody::Answers HttpBody::take_answers() {
    Answers answers;
    while (!m_readers.empty() && (!m_unread.empty() || m_outcome)) {
        answers.list.push_back({std::move(m_readers.front()), take_piece()});
        m_readers.pop_front();
    }
    answers.run_ended = take_ended();
    return answers;
}

Result<nlohmann::json> HttpBody::take_piece() {
    if (!m_unread.empty()) {
        std::string piece;
        piece.swap(m_unread);
        m_resume_due = m_resume_due || std::exchange(m_writer_waits, false);
        const bool done = m_outcome && m_outcome->has_value();
        m_end_given = m_end_given || done;
        return nlohmann::json{{"data", base64::encode(piece)}, {"done", done}};
    }
    // Only called with unread data or a finished transfer.
    m_end_given = true;
    if (!m_outcome->has_value()) {
        return m_outcome->error();
    }
    return nlohmann::json{{"data", ""}, {"done", true}};
}

bool HttpBody::take_ended() {
    if (!m_end_given || m_ended_ran) {
        return false;
    }
    m_ended_ran = true;
    return true;
}

void HttpBody::deliver(Answers answers) {
    for (auto& answer : answers.list) {
        m_poster(std::move(answer.reader), std::move(answer.result));
    }
    if (answers.run_ended && m_ended) {
        m_ended();
    }
}

} // namespace platform
