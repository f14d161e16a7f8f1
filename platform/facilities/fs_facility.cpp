#include "platform/facilities/fs_facility.hpp"

#include "platform/args.hpp"
#include "platform/backend.hpp"
#include "platform/facilities/file_reader.hpp"
#include "platform/shell.hpp"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

bool is_file(int fd, const std::optional<std::pair<dev_t, ino_t>>& identity) {
    struct stat info {};
    return identity && ::fstat(fd, &info) == 0 && info.st_dev == identity->first &&
           info.st_ino == identity->second;
}

} // namespace

FsFacility::FsFacility(OpenFile open_file)
    : m_open(open_file ? std::move(open_file) : OpenFile(open_for_reading)) {}

FsFacility::~FsFacility() {
    m_pool.reset();
}

void FsFacility::attach(App& app) {
    m_backend = &app.backend();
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
    auto picked = m_dialog ? m_dialog->picked_file(*path) : std::nullopt;
    if (!picked) {
        invocation.reject("forbidden path: " + *path +
                          ", only files picked in the file dialog "
                          "can be read");
        return true;
    }
    if (picked->ambiguous) {
        invocation.reject("forbidden path: " + *path +
                          ", more than one picked file has this name once it is made valid UTF-8");
        return true;
    }
    auto reply = std::make_shared<Invocation>(std::move(invocation));
    m_pool->post([this, reply, shown = *path, file = *picked] { read_file(reply, shown, file); });
    return true;
}

void FsFacility::read_file(const std::shared_ptr<Invocation>& invocation,
                           const std::string& shown_path, const PickedFile& picked) {
    // Texts name the path as the page knows it, which is valid UTF-8.
    Result<nlohmann::json> answer = nlohmann::json(nullptr);
    const std::string replaced = "failed to open file at path: " + shown_path +
                                 ": the file was replaced after it was picked";
    // The open follows no link at the last step (ELOOP): the picked file was none.
    int fd = m_open(picked.path);
    if (fd < 0) {
        const int error = errno;
        answer = make_error(error == ELOOP ? replaced
                                           : "failed to open file at path: " + shown_path + ": " +
                                                 std::strerror(error));
    } else if (!is_file(fd, picked.identity)) {
        ::close(fd);
        answer = make_error(replaced);
    } else if (auto text = read_regular_file_base64(fd); !text) {
        answer =
            make_error("failed to read file at path: " + shown_path + ": " + text.error().message);
    } else {
        answer = nlohmann::json(std::move(text).value());
    }
    m_backend->post_to_main([invocation, answer = std::move(answer)]() mutable {
        invocation->answer(std::move(answer));
    });
}

} // namespace platform
