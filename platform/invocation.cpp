#include "platform/invocation.hpp"

#include <utility>

namespace platform {

Invocation::Invocation(App& app, std::string cmd, nlohmann::json args, std::string window_label,
                       Reply reply)
    : m_app(&app), m_cmd(std::move(cmd)), m_args(std::move(args)),
      m_window_label(std::move(window_label)), m_reply(std::move(reply)) {}

Invocation::Invocation(Invocation&& other) noexcept
    : m_app(other.m_app), m_cmd(std::move(other.m_cmd)), m_args(std::move(other.m_args)),
      m_window_label(std::move(other.m_window_label)), m_scope(other.m_scope),
      m_reply(std::exchange(other.m_reply, nullptr)) {}

Invocation::~Invocation() {
    // A page promise must never hang: whatever was dropped unanswered fails.
    if (m_reply) {
        answer(make_error("Command " + m_cmd + " was dropped without an answer"));
    }
}

void Invocation::resolve(nlohmann::json value) {
    answer(std::move(value));
}

void Invocation::reject(std::string message) {
    answer(make_error(std::move(message)));
}

void Invocation::answer(Result<nlohmann::json> result) {
    if (!m_reply) {
        return;
    }
    auto reply = std::move(m_reply);
    m_reply = nullptr;
    reply(std::move(result));
}

} // namespace platform
