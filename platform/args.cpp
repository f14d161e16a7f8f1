#include "platform/args.hpp"

namespace platform {

std::string invalid_args(const Invocation& invocation, std::string_view key,
                         std::string_view reason) {
    return "invalid args `" + std::string(key) + "` for command `" + invocation.cmd() +
           "`: " + std::string(reason);
}

} // namespace platform
