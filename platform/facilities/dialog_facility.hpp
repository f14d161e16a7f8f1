#pragma once
// The "dialog" facility: a file-open dialog. Every path the user picks is
// remembered for this run, and the fs facility reads only those.

#include "platform/facility.hpp"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>

namespace platform {

class App;

// What the user picked, as the fs facility may read it.
struct PickedFile {
    // The file's own path; a link that was picked is followed once, at the pick.
    std::string path;
    // Its device and inode at the pick; none when no file was there then.
    std::optional<std::pair<dev_t, ino_t>> identity;
    // The page was handed the same text for another file too: which one it
    // means cannot be told.
    bool ambiguous = false;
};

class DialogFacility : public Facility {
public:
    std::string_view name() const override { return "dialog"; }
    void attach(App& app) override { m_app = &app; }
    bool handle(std::string_view command, Invocation& invocation) override;

    // The file that the dialog handed out as `shown_path` in this run.
    std::optional<PickedFile> picked_file(const std::string& shown_path) const;

    // How the page sees a picked path: the path itself when it is valid
    // UTF-8; otherwise each byte that is not becomes U+FFFD, and the facility
    // maps that text back to the exact file.
    static std::string shown_path(const std::string& path);

private:
    void remember(const std::string& shown_path, PickedFile picked);

    App* m_app = nullptr;
    // The dialog's answer and the fs facility's lookup both run on the main
    // thread (a read takes its own copy of the record to the worker); the
    // lock keeps the record whole should a caller on another thread ask.
    mutable std::mutex m_mutex;
    // Shown path -> the file. Two files whose names differ only in bytes
    // that are not UTF-8 look alike to the page: neither is read by that text.
    std::map<std::string, PickedFile, std::less<>> m_picked;
};

} // namespace platform
