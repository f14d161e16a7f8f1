#pragma once
// The core "window" facility: the page brings its own window forward.

#include "platform/facility.hpp"

namespace platform {

class WindowFacility : public Facility {
public:
    std::string_view name() const override { return "window"; }
    void attach(App& app) override { m_app = &app; }
    bool handle(std::string_view command, Invocation& invocation) override;

private:
    App* m_app = nullptr;
};

} // namespace platform
