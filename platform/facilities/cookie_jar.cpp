#include "platform/facilities/cookie_jar.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <glib.h>
#include <memory>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

Result<void> errno_error(const std::string& what) {
    return make_error(what + ": " + std::strerror(errno));
}

Result<void> write_all(int fd, std::string_view content) {
    while (!content.empty()) {
        ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno_error("could not write the cookie file");
        }
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return ok();
}

// Readers see the old file or the new one, never a half-written one.
Result<void> replace_file(const std::filesystem::path& file, std::string_view content) {
    const auto folder = file.parent_path();
    if (!folder.empty() && g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
        return errno_error("could not create " + folder.string());
    }
    std::string temp = (folder / (file.filename().string() + ".XXXXXX")).string();
    int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        return errno_error("could not create a file in " + folder.string());
    }
    auto written = write_all(fd, content);
    if (written && ::fchmod(fd, 0600) != 0) {
        written = errno_error("could not set the mode of the cookie file");
    }
    if (written && ::fsync(fd) != 0) {
        written = errno_error("could not write the cookie file");
    }
    ::close(fd);
    if (written && ::rename(temp.c_str(), file.c_str()) != 0) {
        written = errno_error("could not replace " + file.string());
    }
    if (!written) {
        ::unlink(temp.c_str());
    }
    return written;
}

struct Descriptor {
    explicit Descriptor(int descriptor) : fd(descriptor) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { ::close(fd); } // also releases a lock taken on it
    int fd;
};

// The lock is taken on the folder itself, so that no lock file is left beside
// the jar. Answers nothing when another instance still held it at the deadline.
Result<std::unique_ptr<Descriptor>> lock_folder(const std::string& path,
                                                CookieSaver::Clock::time_point deadline) {
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return make_error("could not open " + path + ": " + std::strerror(errno));
    }
    auto lock = std::make_unique<Descriptor>(fd);
    const bool waits = deadline == CookieSaver::Clock::time_point::max();
    while (::flock(lock->fd, waits ? LOCK_EX : LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            if (CookieSaver::Clock::now() >= deadline) {
                return std::unique_ptr<Descriptor>();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } else if (errno != EINTR) {
            return make_error("could not lock " + path + ": " + std::strerror(errno));
        }
    }
    return lock;
}

struct JarFile {
    enum { missing, other, regular } kind = missing; // other: no regular file
    std::string text;
};

// Only a regular file is read: opening a FIFO would wait for a writer, and a
// link may lead anywhere.
Result<JarFile> read_jar_file(const std::filesystem::path& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            return JarFile{};
        }
        // A link, a socket.
        if (errno == ELOOP || errno == ENXIO) {
            return JarFile{JarFile::other, {}};
        }
        return make_error(std::strerror(errno));
    }
    Descriptor closes(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return make_error(std::strerror(errno));
    }
    if (!S_ISREG(info.st_mode)) {
        return JarFile{JarFile::other, {}};
    }
    JarFile jar{JarFile::regular, {}};
    char piece[16 * 1024];
    for (;;) {
        ssize_t got = ::read(fd, piece, sizeof piece);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return make_error(std::strerror(errno));
        }
        if (got == 0) {
            return jar;
        }
        jar.text.append(piece, static_cast<std::size_t>(got));
    }
}

} // namespace

CookieJar::CookieJar(std::filesystem::path file) : m_file(std::move(file)) {
    curl::ensure_global_init();
    m_share.reset(curl_share_init());
    curl_share_setopt(m_share.get(), CURLSHOPT_LOCKFUNC, &CookieJar::lock);
    curl_share_setopt(m_share.get(), CURLSHOPT_UNLOCKFUNC, &CookieJar::unlock);
    curl_share_setopt(m_share.get(), CURLSHOPT_USERDATA, this);
    curl_share_setopt(m_share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    // Requests to the same service reuse its address and TLS sessions too.
    // (Connections are not shared: libcurl does not support sharing them
    // between threads that transfer at the same time.)
    curl_share_setopt(m_share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(m_share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);

    m_io.reset(curl_easy_init());
    // Sharing the cookies gives this handle the jar's cookie store.
    curl_easy_setopt(m_io.get(), CURLOPT_SHARE, m_share.get());
    load();
    m_saved = jar_cookies();
    m_saver = std::make_unique<CookieSaver>(
        [this](CookieSaver::Clock::time_point deadline) { return save_within(deadline); });
}

CookieJar::~CookieJar() {
    m_saver.reset();
}

// What the file held is not said, only how much was dropped: cookies are
// session secrets.
void CookieJar::load() {
    auto on_disk = read_jar_file(m_file);
    if (on_disk && on_disk->kind == JarFile::missing) {
        return;
    }
    if (!on_disk) {
        std::fprintf(stderr,
                     "The cookie file %s could not be read: %s: no cookies were loaded from it\n",
                     m_file.c_str(), on_disk.error().message.c_str());
        return;
    }
    if (on_disk->kind != JarFile::regular) {
        std::fprintf(stderr,
                     "The cookie file %s is not a regular file: no cookies were loaded from it\n",
                     m_file.c_str());
        return;
    }
    std::size_t damaged = 0;
    for (const auto& [key, line] : parse_cookie_lines(on_disk->text, &damaged)) {
        curl_easy_setopt(m_io.get(), CURLOPT_COOKIELIST, line.c_str());
    }
    if (damaged > 0) {
        std::fprintf(stderr, "Dropped %zu %s of the cookie file %s that %s not cookies\n", damaged,
                     damaged == 1 ? "line" : "lines", m_file.c_str(), damaged == 1 ? "is" : "are");
    }
}

CookieLines CookieJar::jar_cookies() {
    curl_slist* cookies = nullptr;
    if (curl_easy_getinfo(m_io.get(), CURLINFO_COOKIELIST, &cookies) != CURLE_OK) {
        return {};
    }
    curl::SlistPtr owned(cookies);
    std::string text;
    for (auto* line = cookies; line; line = line->next) {
        text += line->data;
        text += '\n';
    }
    return parse_cookie_lines(text);
}

Result<void> CookieJar::save() {
    auto saved = save_within(CookieSaver::Clock::time_point::max());
    if (!saved) {
        return saved.error();
    }
    return ok();
}

Result<bool> CookieJar::save_within(CookieSaver::Clock::time_point lock_deadline) {
    std::lock_guard lock(m_io_mutex);
    auto now = jar_cookies();
    auto folder = m_file.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
        return make_error("could not create " + folder.string() + ": " + std::strerror(errno));
    }
    // Other instances of the program save the same file: one at a time, each
    // bringing its own changes into what is there.
    auto file_lock = lock_folder(folder.string(), lock_deadline);
    if (!file_lock) {
        return file_lock.error();
    }
    if (!*file_lock) {
        return false;
    }
    // Anything but a regular file there holds no cookies; the new file takes
    // its place where a rename can put it.
    auto on_disk = read_jar_file(m_file);
    if (!on_disk) {
        return make_error("could not read " + m_file.string() + ": " + on_disk.error().message);
    }
    auto merged = merge_cookie_changes(parse_cookie_lines(on_disk->text), m_saved, now);
    auto written = replace_file(m_file, format_cookie_file(merged));
    if (!written) {
        return written.error();
    }
    m_saved = std::move(now);
    return true;
}

void CookieJar::save_soon() {
    m_saver->request();
}

void CookieJar::finish_saving(std::chrono::milliseconds limit) {
    m_saver->finish(limit);
}

void CookieJar::lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<CookieJar*>(self)->m_locks[data].lock();
}

void CookieJar::unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<CookieJar*>(self)->m_locks[data].unlock();
}

} // namespace platform
