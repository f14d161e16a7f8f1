#pragma once
// The "shell" facility's opener: web, mail and telephone addresses go to the
// default browser through xdg-open, started from an argument vector.

#include "platform/facility.hpp"
#include "platform/result.hpp"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// http, https, mailto and tel addresses only.
bool is_openable_address(std::string_view address);
// Starts `xdg-open address` without waiting; refuses other schemes.
Result<void> open_address(std::string_view address);

class OpenerFacility : public Facility {
public:
    using Launcher = std::function<Result<void>(const std::vector<std::string>& argv)>;
    OpenerFacility();
    explicit OpenerFacility(Launcher launcher) : m_launcher(std::move(launcher)) {}
    std::string_view name() const override { return "shell"; }
    bool handle(std::string_view command, Invocation& invocation) override;

private:
    Launcher m_launcher;
};

} // namespace platform
