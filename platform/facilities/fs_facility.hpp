#pragma once
// The "fs" facility: reads a file the user picked in the file dialog during
// this run, and nothing else.

#include "platform/facilities/dialog_facility.hpp"

namespace platform {

class FsFacility : public Facility {
public:
    std::string_view name() const override { return "fs"; }
    void attach(App& app) override;
    bool handle(std::string_view command, Invocation& invocation) override;

private:
    const DialogFacility* m_dialog = nullptr;
};

} // namespace platform
