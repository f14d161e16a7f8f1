#pragma once
// The global-shortcut facility: holds the handler of every shortcut event.
// The chords themselves are grabbed by the backend (App::register_shortcut).

#include "platform/facility.hpp"
#include "platform/shortcut.hpp"

namespace platform {

class GlobalShortcutFacility : public Facility {
public:
    explicit GlobalShortcutFacility(ShortcutHandler handler) : m_handler(std::move(handler)) {}
    std::string_view name() const override { return "global-shortcut"; }
    // The page registers no shortcuts of its own.
    bool handle(std::string_view, Invocation&) override { return false; }

    void dispatch(App& app, const Shortcut& shortcut, ShortcutState state) {
        if (m_handler) {
            m_handler(app, shortcut, state);
        }
    }

private:
    ShortcutHandler m_handler;
};

} // namespace platform
