#include "platform/event_hub.hpp"

#include "platform/args.hpp"
#include "platform/shell.hpp"

#include <limits>

namespace platform {

namespace {

Result<std::int64_t> read_id(const nlohmann::json& value) {
    return json_reader::read_i64(value);
}

} // namespace

bool EventHub::handle(std::string_view command, Invocation& invocation) {
    if (command == "listen") {
        auto event = read_arg(invocation, "event", json_reader::read_string);
        if (!event) {
            invocation.reject(event.error().message);
            return true;
        }
        auto handler = read_arg(invocation, "handler", read_id);
        if (!handler) {
            invocation.reject(handler.error().message);
            return true;
        }
        auto id = m_next_id++;
        m_subscriptions[id] = {*event, invocation.window_label(), *handler};
        invocation.resolve(id);
        return true;
    }
    if (command == "unlisten") {
        auto event_id = read_arg(invocation, "eventId", read_id);
        if (!event_id) {
            invocation.reject(event_id.error().message);
            return true;
        }
        // Ids are 32-bit: a larger number names no subscription, and must not
        // be cut down to one that does.
        if (*event_id >= 0 && *event_id <= std::numeric_limits<std::uint32_t>::max()) {
            m_subscriptions.erase(static_cast<std::uint32_t>(*event_id));
        }
        invocation.resolve(nullptr);
        return true;
    }
    return false;
}

std::size_t EventHub::emit(std::string_view event, const nlohmann::json& payload) {
    std::size_t delivered = 0;
    for (const auto& [id, subscription] : m_subscriptions) {
        if (subscription.event != event) {
            continue;
        }
        auto* window = m_app ? m_app->get_window(subscription.window_label) : nullptr;
        if (!window) {
            continue;
        }
        nlohmann::json message = {{"event", event}, {"id", id}, {"payload", payload}};
        // The hub is the page's own object; a page that has not installed it
        // simply misses the event.
        window->evaluate_script(
            "window.__TALLYRA_IPC__ && window.__TALLYRA_IPC__.dispatch(" +
            std::to_string(subscription.handler) + ", " +
            message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + ")");
        ++delivered;
    }
    return delivered;
}

void EventHub::forget_window(std::string_view label) {
    std::erase_if(m_subscriptions,
                  [&](const auto& entry) { return entry.second.window_label == label; });
}

} // namespace platform
