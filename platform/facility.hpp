#pragma once
// A facility serves the page's "plugin:<name>|<command>" commands. The shell
// has judged the command against the access rules before `handle` runs.

#include "platform/invocation.hpp"

#include <string>
#include <string_view>

namespace platform {

class App;

class Facility {
public:
    virtual ~Facility() = default;
    virtual std::string_view name() const = 0;
    // Called once the application exists, on the main thread.
    virtual void attach(App&) {}
    // Answers the invocation (now or later) or returns false when the
    // facility has no such command.
    virtual bool handle(std::string_view command, Invocation& invocation) = 0;
    // The page of window `label` is gone (replaced by a new document, or its
    // window closed): what the facility holds for that page goes with it.
    virtual void page_gone(std::string_view /*label*/) {}
    // The process ends now, on the main thread, without running destructors:
    // what must outlive the run is finished here, briefly.
    virtual void before_exit() {}
};

} // namespace platform
