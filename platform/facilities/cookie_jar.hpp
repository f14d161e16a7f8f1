#pragma once
// The cookies of every HTTP request the facility makes, kept in one libcurl
// share so that all transfers see the same cookies, and kept on disk across
// runs. The file is libcurl's cookie file format; it is replaced atomically
// and readable by the user alone, since it holds session secrets. Several
// instances of the program may save it: each save merges this jar's own
// changes into what is on disk, under a lock on the jar's folder.

#include "platform/facilities/cookie_merge.hpp"
#include "platform/facilities/cookie_saver.hpp"
#include "platform/facilities/curl_handles.hpp"
#include "platform/result.hpp"

#include <array>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>

namespace platform {

class CookieJar {
public:
    // Loads `file` when it exists; a missing file is an empty jar. Anything
    // but a regular file there, and lines that are no cookies, are dropped
    // with a line on stderr that names no cookie's value.
    explicit CookieJar(std::filesystem::path file);
    // Writes what save_soon() left pending, briefly (see finish_saving).
    ~CookieJar();
    CookieJar(const CookieJar&) = delete;
    CookieJar& operator=(const CookieJar&) = delete;

    // Attach to every transfer with CURLOPT_SHARE; the jar must outlive them.
    CURLSH* share() const { return m_share.get(); }
    const std::filesystem::path& file() const { return m_file; }

    // Writes the file anew: what is on disk with this jar's changes since
    // its last load or save made over it, into a temporary
    // file beside it, mode 0600, then renamed over it. Waits for another
    // instance's save as long as it takes. Safe from any thread.
    Result<void> save();
    // The same, waiting for another instance's save until `lock_deadline`:
    // false, and nothing written, when the folder stayed locked.
    Result<bool> save_within(CookieSaver::Clock::time_point lock_deadline);

    // Saves on the jar's own saver thread, soon, and returns at once: for
    // the transfers' callbacks, which must not wait for a disk or a lock.
    void save_soon();
    // Writes what save_soon() left pending, spending about `limit` at most
    // on a folder that stays locked; the saver ends. For the end of the run.
    void finish_saving(std::chrono::milliseconds limit);

private:
    void load();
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
    // Last, so that it ends before what its saves use.
    std::unique_ptr<CookieSaver> m_saver;
};

} // namespace platform
