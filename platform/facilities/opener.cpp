#include "platform/facilities/opener.hpp"

#include "platform/args.hpp"
#include "platform/glib_ptr.hpp"
#include "platform/shell.hpp"

namespace platform {

Result<void> launch_detached(const std::vector<std::string>& argv) {
    std::vector<gchar*> args;
    for (const auto& arg : argv) {
        args.push_back(const_cast<gchar*>(arg.c_str()));
    }
    args.push_back(nullptr);
    GError* raw_error = nullptr;
    if (!g_spawn_async(nullptr, args.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                       nullptr, &raw_error)) {
        const GErrorPtr error(raw_error);
        return make_error(error ? error->message : "could not start xdg-open");
    }
    return ok();
}

bool is_openable_address(std::string_view address) {
    const GUriPtr uri(g_uri_parse(std::string(address).c_str(), G_URI_FLAGS_NONE, nullptr));
    if (!uri) {
        return false;
    }
    const std::string scheme = g_uri_get_scheme(uri.get());
    // GUri gives the scheme in lower case.
    return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
}

Result<void> open_address(std::string_view address) {
    if (!is_openable_address(address)) {
        return make_error("Not allowed to open this address: " + std::string(address));
    }
    return launch_detached({"xdg-open", std::string(address)});
}

OpenerFacility::OpenerFacility() : m_launcher(launch_detached) {}

bool OpenerFacility::handle(std::string_view command, Invocation& invocation) {
    if (command != "open") {
        return false;
    }
    auto path = read_arg(invocation, "path", json_reader::read_string);
    if (!path) {
        invocation.reject(path.error().message);
        return true;
    }
    if (!is_openable_address(*path)) {
        invocation.reject("Not allowed to open this address: " + *path);
        return true;
    }
    // The address is one argument of its own: no shell ever reads it.
    auto launched = m_launcher({"xdg-open", *path});
    if (!launched) {
        invocation.reject(launched.error().message);
        return true;
    }
    invocation.resolve(nullptr);
    return true;
}

} // namespace platform
