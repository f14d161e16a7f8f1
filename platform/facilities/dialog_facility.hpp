#pragma once
// The "dialog" facility: a file-open dialog. Every path the user picks is
// remembered for this run, and the fs facility reads only those.

#include "platform/facility.hpp"

#include <mutex>
#include <set>
#include <string>

namespace platform {

class App;

class DialogFacility : public Facility {
public:
    std::string_view name() const override { return "dialog"; }
    void attach(App& app) override { m_app = &app; }
    bool handle(std::string_view command, Invocation& invocation) override;

    bool was_picked(const std::string& path) const;

private:
    App* m_app = nullptr;
    mutable std::mutex m_mutex; // fs reads may ask from a worker thread
    std::set<std::string> m_picked;
};

} // namespace platform
