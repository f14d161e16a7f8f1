#include "platform/invocation.hpp"

#include "platform/backend.hpp"
#include "platform/shell.hpp"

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
    auto reply = std::exchange(m_reply, nullptr);
    auto& backend = m_app->backend();
    if (backend.on_main_thread()) {
        reply(std::move(result));
        return;
    }
    // A worker let go of the command (an exchange dropped unanswered, say).
    // The reply holds the page's side (its script context, in the real
    // shell), which only the main thread may use or release.
    backend.post_to_main([reply = std::move(reply), result = std::move(result)]() mutable {
        reply(std::move(result));
    });
}

} // namespace platform
