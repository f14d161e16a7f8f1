#pragma once
// A local HTTPS server for the HTTP facility's tests: a certificate made for
// the occasion and fixtures/https_server.mjs run by node on a free port.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace tallyra::testing {

// A self-signed certificate for `domain` and its subdomains, which the tests
// hand to the facility as its only trusted authority.
inline bool make_certificate(const std::filesystem::path& folder, const std::string& domain) {
    const std::string command =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
        " -subj '/CN=" +
        domain + "' -addext 'subjectAltName=DNS:" + domain + ",DNS:*." + domain + "' -keyout '" +
        (folder / "key.pem").string() + "' -out '" + (folder / "cert.pem").string() +
        "' 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

class HttpsTestServer {
public:
    // Starts the server with the certificate in `folder`; logs go to
    // `folder`/server.log. `http2`: offers HTTP/2 before HTTP/1.1.
    explicit HttpsTestServer(const std::filesystem::path& folder, bool http2 = false)
        : m_log(folder / (http2 ? "server-h2.log" : "server.log")) {
        std::ofstream(m_log).close();
        int fds[2];
        if (::pipe(fds) != 0) {
            return;
        }
        const std::string script = TALLYRA_SOURCE_DIR "/tests/native/fixtures/https_server.mjs";
        const std::string cert = (folder / "cert.pem").string();
        const std::string key = (folder / "key.pem").string();
        const std::string log = m_log.string();
        std::vector<char*> argv{const_cast<char*>("node"), const_cast<char*>(script.c_str()),
                                const_cast<char*>(cert.c_str()), const_cast<char*>(key.c_str()),
                                const_cast<char*>(log.c_str())};
        if (http2) {
            argv.push_back(const_cast<char*>("h2"));
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        if (posix_spawnp(&m_pid, "node", &actions, nullptr, argv.data(), environ) != 0) {
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        m_stdout = fds[0];
        m_port = read_port();
    }

    ~HttpsTestServer() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_stdout >= 0) {
            ::close(m_stdout);
        }
    }

    HttpsTestServer(const HttpsTestServer&) = delete;
    HttpsTestServer& operator=(const HttpsTestServer&) = delete;

    int port() const { return m_port; }

    // Every connection and request so far, oldest first.
    std::vector<nlohmann::json> log() const {
        std::vector<nlohmann::json> entries;
        std::ifstream file(m_log);
        for (std::string line; std::getline(file, line);) {
            entries.push_back(nlohmann::json::parse(line, nullptr, false));
        }
        return entries;
    }

    // Requests only, without the connection events.
    std::vector<nlohmann::json> requests() const {
        std::vector<nlohmann::json> found;
        for (auto& entry : log()) {
            if (entry.contains("method")) {
                found.push_back(entry);
            }
        }
        return found;
    }

    // TLS connections opened so far.
    long connections() const {
        const auto entries = log();
        return std::count_if(entries.begin(), entries.end(), [](const nlohmann::json& entry) {
            return entry.value("event", "") == "connection";
        });
    }

    // Waits (a few seconds at most) for a log entry with this event.
    bool wait_for_event(const std::string& event) const {
        return wait_for_entry(
            [&](const nlohmann::json& entry) { return entry.value("event", "") == event; });
    }

    // Waits (a few seconds at most) for a request of this path.
    bool wait_for_request(const std::string& path) const {
        return wait_for_entry([&](const nlohmann::json& entry) {
            return entry.contains("method") && entry["path"] == path;
        });
    }

private:
    template <typename Match> bool wait_for_entry(Match match) const {
        for (int tries = 0; tries < 100; ++tries) {
            for (auto& entry : log()) {
                if (match(entry)) {
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    int read_port() {
        std::string line;
        pollfd ready{m_stdout, POLLIN, 0};
        while (line.find('\n') == std::string::npos && ::poll(&ready, 1, 10000) > 0) {
            char buffer[64];
            auto got = ::read(m_stdout, buffer, sizeof buffer);
            if (got <= 0) {
                break;
            }
            line.append(buffer, static_cast<std::size_t>(got));
        }
        return std::atoi(line.c_str());
    }

    std::filesystem::path m_log;
    pid_t m_pid = -1;
    int m_stdout = -1;
    int m_port = 0;
};

} // namespace tallyra::testing
