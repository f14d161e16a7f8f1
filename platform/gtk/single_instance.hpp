#pragma once
// One running program per session: the first start owns the application id
// as a well-known name on the session bus; a later start hands its request
// to the first and ends, so one data folder never has two writers.

#include "platform/glib_ptr.hpp"

#include <functional>
#include <gio/gio.h>
#include <memory>
#include <string_view>

namespace platform::gtk {

class SingleInstance {
public:
    // Takes `identifier` on the session bus; `on_second_start` runs on the
    // main loop whenever a later start hands over. Without a session bus, or
    // when the bus refuses, this process runs on its own as the first.
    // Blocks for a few seconds at most.
    static std::unique_ptr<SingleInstance> claim(std::string_view identifier,
                                                 std::function<void()> on_second_start);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when another process of this program owns the name.
    bool another_runs() const;
    // True when another process owns the name but did not answer in time
    // (stopped or hung): it still holds the data folder, so this process
    // must not run.
    bool owner_silent() const { return m_owner_silent; }
    // Asks that process to show itself; returns once the request is sent.
    void hand_over();

private:
    explicit SingleInstance(std::function<void()> on_second_start);
    static void on_activate(GApplication*, gpointer self);

    GObjectPtr<GApplication> m_application;
    std::function<void()> m_on_second_start;
    bool m_owner_silent = false;
};

} // namespace platform::gtk
