#include "platform/facilities/cookie_jar.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <glib.h>
#include <memory>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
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

struct FileLock {
    explicit FileLock(int descriptor) : fd(descriptor) {}
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock() { ::close(fd); } // also releases the lock
    int fd;
};

// The lock is taken on the folder itself, so that no lock file is left beside
// the jar.
Result<std::unique_ptr<FileLock>> lock_folder(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return make_error("could not open " + path + ": " + std::strerror(errno));
    }
    auto lock = std::make_unique<FileLock>(fd);
    while (::flock(lock->fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            return make_error("could not lock " + path + ": " + std::strerror(errno));
        }
    }
    return lock;
}

// A missing file reads as empty.
Result<std::string> read_file(const std::filesystem::path& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            return std::string();
        }
        return make_error("could not read " + file.string() + ": " + std::strerror(errno));
    }
    std::string text;
    char piece[16 * 1024];
    for (;;) {
        ssize_t got = ::read(fd, piece, sizeof piece);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            ::close(fd);
            if (got < 0) {
                return make_error("could not read " + file.string() + ": " + std::strerror(errno));
            }
            return text;
        }
        text.append(piece, static_cast<std::size_t>(got));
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
    std::error_code error;
    if (std::filesystem::exists(m_file, error)) {
        curl_easy_setopt(m_io.get(), CURLOPT_COOKIEFILE, m_file.c_str());
        curl_easy_setopt(m_io.get(), CURLOPT_COOKIELIST, "RELOAD");
    }
    m_saved = jar_cookies();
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
    std::lock_guard lock(m_io_mutex);
    auto now = jar_cookies();
    auto folder = m_file.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
        return errno_error("could not create " + folder.string());
    }
    // Other instances of the program save the same file: one at a time, each
    // bringing its own changes into what is there.
    auto file_lock = lock_folder(folder.string());
    if (!file_lock) {
        return file_lock.error();
    }
    auto on_disk = read_file(m_file);
    if (!on_disk) {
        return on_disk.error();
    }
    auto merged = merge_cookie_changes(parse_cookie_lines(*on_disk), m_saved, now);
    auto written = replace_file(m_file, format_cookie_file(merged));
    if (written) {
        m_saved = std::move(now);
    }
    return written;
}

void CookieJar::lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<CookieJar*>(self)->m_locks[data].lock();
}

void CookieJar::unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<CookieJar*>(self)->m_locks[data].unlock();
}

} // namespace platform
