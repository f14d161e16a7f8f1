#pragma once
// The page's subscriptions to shell events (the core "event" facility).

#include "platform/facility.hpp"

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

namespace platform {

class App;

class EventHub : public Facility {
public:
    std::string_view name() const override { return "event"; }
    void attach(App& app) override { m_app = &app; }
    bool handle(std::string_view command, Invocation& invocation) override;

    // Delivers to every subscription of `event`; answers how many there were.
    std::size_t emit(std::string_view event, const nlohmann::json& payload);
    void forget_window(std::string_view label);
    std::size_t subscription_count() const { return m_subscriptions.size(); }

private:
    struct Subscription {
        std::string event;
        std::string window_label;
        std::int64_t handler = 0; // the page's own number for the handler
    };

    App* m_app = nullptr;
    std::uint32_t m_next_id = 1;
    std::map<std::uint32_t, Subscription> m_subscriptions;
};

} // namespace platform
