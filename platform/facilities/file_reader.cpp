#include "platform/facilities/file_reader.hpp"

#include "platform/facilities/base64.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// A multiple of three, so that no piece leaves a group of the text open.
constexpr std::size_t piece_size = 3 * 64 * 1024;

struct Descriptor {
    int fd;
    ~Descriptor() { ::close(fd); }
};

} // namespace

int open_for_reading(const std::string& path) {
    return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
}

Result<std::string> read_regular_file_base64(int fd) {
    Descriptor file{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return make_error(std::strerror(errno));
    }
    // Judged on the opened file itself, so a rename in between changes nothing.
    if (!S_ISREG(info.st_mode)) {
        return make_error("not a regular file");
    }
    // A file written anew while it is read would give part of each version:
    // the read must come to the size the file had at the start, and the file
    // must end it with that size and modification time; else it fails.
    const auto size = static_cast<std::size_t>(info.st_size);
    base64::Encoder encoder;
    encoder.reserve(size);
    auto piece = std::make_unique<char[]>(piece_size);
    std::size_t total = 0;
    while (total <= size) {
        ssize_t got = ::read(fd, piece.get(), piece_size);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return make_error(std::strerror(errno));
        }
        if (got == 0) {
            break;
        }
        total += static_cast<std::size_t>(got);
        encoder.add(std::string_view(piece.get(), static_cast<std::size_t>(got)));
    }
    struct stat after {};
    if (::fstat(fd, &after) != 0) {
        return make_error(std::strerror(errno));
    }
    if (total != size || after.st_size != info.st_size ||
        after.st_mtim.tv_sec != info.st_mtim.tv_sec ||
        after.st_mtim.tv_nsec != info.st_mtim.tv_nsec) {
        return make_error("the file changed while it was read");
    }
    return encoder.finish();
}

} // namespace platform
