#pragma once
// The "dialog" facility: a file-open dialog. Every path the user picks is
// remembered for this run, and the fs facility reads only those.

#include "platform/facility.hpp"

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace platform {

class App;

class DialogFacility : public Facility {
public:
    std::string_view name() const override { return "dialog"; }
    void attach(App& app) override { m_app = &app; }
    bool handle(std::string_view command, Invocation& invocation) override;

    // The file that the dialog handed out as `shown_path` in this run.
    std::optional<std::string> picked_file(const std::string& shown_path) const;

    // How the page sees a picked path: the path itself when it is valid
    // UTF-8; otherwise each byte that is not becomes U+FFFD, and the facility
    // maps that text back to the exact file.
    static std::string shown_path(const std::string& path);

private:
    App* m_app = nullptr;
    mutable std::mutex m_mutex; // fs reads may ask from a worker thread
    // Shown path -> the file's own path. Two files whose names differ only
    // in bytes that are not UTF-8 look alike to the page: the later pick wins.
    std::map<std::string, std::string, std::less<>> m_picked;
};

} // namespace platform
