#pragma once
// One running program per session: the first start owns the application id
// as a well-known name on the session bus; a later start hands its request
// to the first and ends, so one data folder never has two writers.

#include "platform/glib_ptr.hpp"

#include <functional>
#include <gio/gio.h>
#include <memory>
#include <string>
#include <string_view>

namespace platform::gtk {

class SingleInstance {
public:
    // Takes `identifier` on the session bus; `on_second_start` runs on the
    // main loop whenever a later start hands over. A first start that went
    // away while this one waited for it leaves the name to this one (or to
    // the start that took it meanwhile). Without a session bus, or when the
    // bus refuses, this process runs on its own as the first and says so on
    // standard error. Blocks for a few seconds: at most a few times the
    // time that a first start is given to answer.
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
    // Registers a new application of this id; the failure, if any.
    GErrorPtr try_register(const std::string& id);
    static void on_activate(GApplication*, gpointer self);

    GObjectPtr<GApplication> m_application;
    std::function<void()> m_on_second_start;
    bool m_owner_silent = false;
};

} // namespace platform::gtk
