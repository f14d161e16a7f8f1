#pragma once
// The cookies of every HTTP request the facility makes, kept in one libcurl
// share so that all transfers see the same cookies, and kept on disk across
// runs. The file is libcurl's cookie file format; it is replaced atomically
// and readable by the user alone, since it holds session secrets. Several
// instances of the program may save it: each save merges this jar's own
// changes into what is on disk, under a lock on the jar's folder.

#include "platform/facilities/cookie_merge.hpp"
#include "platform/facilities/curl_handles.hpp"
#include "platform/result.hpp"

#include <array>
#include <filesystem>
#include <mutex>

namespace platform {

class CookieJar {
public:
    // Loads `file` when it exists; a missing file is an empty jar.
    explicit CookieJar(std::filesystem::path file);
    CookieJar(const CookieJar&) = delete;
    CookieJar& operator=(const CookieJar&) = delete;

    // Attach to every transfer with CURLOPT_SHARE; the jar must outlive them.
    CURLSH* share() const { return m_share.get(); }
    const std::filesystem::path& file() const { return m_file; }

    // Writes the file anew: what is on disk with this jar's changes since
    // its last load or save made over it, into a temporary
    // file beside it, mode 0600, then renamed over it. Safe from any thread,
    // including from inside another transfer's callbacks.
    Result<void> save();

private:
    // The cookies of the jar now; needs m_io_mutex (or the constructor).
    CookieLines jar_cookies();
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self);
    static void unlock(CURL*, curl_lock_data data, void* self);

    std::filesystem::path m_file;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> m_locks;
    curl::SharePtr m_share;
    // Reads the shared cookies for saving; never performs a transfer.
    std::mutex m_io_mutex;
    curl::EasyPtr m_io;
    // The jar's cookies as of its last load or save: what differs from them
    // is this instance's own change.
    CookieLines m_saved;
};

} // namespace platform
