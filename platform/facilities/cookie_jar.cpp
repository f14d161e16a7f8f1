#include "platform/facilities/cookie_jar.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <glib.h>
#include <string>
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
}

Result<void> CookieJar::save() {
    std::string content = "# Netscape HTTP Cookie File\n";
    {
        std::lock_guard lock(m_io_mutex);
        curl_slist* cookies = nullptr;
        if (curl_easy_getinfo(m_io.get(), CURLINFO_COOKIELIST, &cookies) != CURLE_OK) {
            return make_error("could not read the cookies");
        }
        curl::SlistPtr owned(cookies);
        for (auto* line = cookies; line; line = line->next) {
            content += line->data;
            content += '\n';
        }
        // Inside the lock, so that an older list never replaces a newer one.
        return replace_file(m_file, content);
    }
}

void CookieJar::lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<CookieJar*>(self)->m_locks[data].lock();
}

void CookieJar::unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<CookieJar*>(self)->m_locks[data].unlock();
}

} // namespace platform
