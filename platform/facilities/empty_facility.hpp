#pragma once
// A registered facility whose commands are not served (yet): every command
// that the access rules admit answers "not supported".

#include "platform/facility.hpp"

#include <string>

namespace platform {

class EmptyFacility : public Facility {
public:
    explicit EmptyFacility(std::string name) : m_name(std::move(name)) {}
    std::string_view name() const override { return m_name; }
    bool handle(std::string_view, Invocation&) override { return false; }

private:
    std::string m_name;
};

} // namespace platform
