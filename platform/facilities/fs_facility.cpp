#include "platform/facilities/fs_facility.hpp"

#include "platform/args.hpp"
#include "platform/shell.hpp"

#include <fstream>
#include <glib.h>
#include <iterator>

namespace platform {

void FsFacility::attach(App& app) {
    m_dialog = dynamic_cast<const DialogFacility*>(app.facility("dialog"));
}

bool FsFacility::handle(std::string_view command, Invocation& invocation) {
    if (command != "read_file") {
        return false;
    }
    auto path = read_arg(invocation, "path", json_reader::read_string);
    if (!path) {
        invocation.reject(path.error().message);
        return true;
    }
    // The page may name any path; only what the user picked may be read.
    if (!m_dialog || !m_dialog->was_picked(*path)) {
        invocation.reject("forbidden path: " + *path +
                          ", only files picked in the file dialog "
                          "can be read");
        return true;
    }
    std::ifstream file(*path, std::ios::binary);
    if (!file) {
        invocation.reject("failed to open file at path: " + *path);
        return true;
    }
    std::string bytes;
    bool failed = false;
    try {
        bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
        // libstdc++ reports a read error (EIO, EISDIR) by throwing from the
        // stream buffer, which would otherwise leave through the GTK callback.
        failed = true;
    }
    if (failed || file.bad()) {
        invocation.reject("failed to read file at path: " + *path);
        return true;
    }
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    invocation.resolve(std::string(encoded));
    g_free(encoded);
    return true;
}

} // namespace platform
