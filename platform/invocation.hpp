#pragma once
// One command that the page invoked, with the means to answer it exactly once.

#include "platform/access_gate.hpp"

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace platform {

class App;

using Reply = std::function<void(Result<nlohmann::json>)>;

class Invocation {
public:
    Invocation(App& app, std::string cmd, nlohmann::json args, std::string window_label,
               Reply reply);
    // A moved-from invocation has nothing left to answer.
    Invocation(Invocation&& other) noexcept;
    Invocation& operator=(Invocation&&) = delete;
    ~Invocation();

    App& app() const { return *m_app; }
    const std::string& cmd() const { return m_cmd; }
    const nlohmann::json& args() const { return m_args; }
    const std::string& window_label() const { return m_window_label; }

    // The grant's scope, set by the shell before a facility command runs.
    const CommandScope* scope() const { return m_scope; }
    void set_scope(const CommandScope* scope) { m_scope = scope; }

    // The reply runs on the main thread, and goes there when answered (or
    // dropped) on another thread.
    void resolve(nlohmann::json value);
    void reject(std::string message);
    void answer(Result<nlohmann::json> result);

private:
    App* m_app;
    std::string m_cmd;
    nlohmann::json m_args;
    std::string m_window_label;
    const CommandScope* m_scope = nullptr;
    Reply m_reply;
};

} // namespace platform
