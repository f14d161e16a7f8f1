#pragma once
// A plain HTTP server on 127.0.0.1 for the HTTP facility's tests, where each
// path runs a script of the test's own on the raw connection: answer, stall,
// trickle, die or write heads that no well-behaved server would.

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tallyra::testing {

class ScriptedHttpServer {
public:
    // Runs on the connection's own thread once the request head was read.
    using Script = std::function<void(ScriptedHttpServer& server, int fd)>;

    // `backlog` 0 with `fill_backlog` leaves new connections waiting for
    // their handshake, as behind a host that does not answer.
    explicit ScriptedHttpServer(int backlog = 64) {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 ||
            ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listener, backlog) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        m_port = ntohs(address.sin_port);
    }

    ~ScriptedHttpServer() {
        m_stopping = true;
        {
            std::lock_guard lock(m_mutex);
            for (int fd : m_open) {
                ::shutdown(fd, SHUT_RDWR);
            }
        }
        if (m_acceptor.joinable()) {
            m_acceptor.join();
        }
        for (auto& thread : m_connections) {
            thread.join();
        }
        for (int fd : m_fillers) {
            ::close(fd);
        }
        if (m_listener >= 0) {
            ::close(m_listener);
        }
    }

    ScriptedHttpServer(const ScriptedHttpServer&) = delete;
    ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

    int port() const { return m_port; }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }

    // Set every route before start().
    void route(const std::string& path, Script script) { m_routes[path] = std::move(script); }
    void start() {
        m_acceptor = std::thread([this] { accept_all(); });
    }

    // Connects without ever being accepted, so that the backlog is full.
    void fill_backlog(int connections) {
        for (int i = 0; i < connections; ++i) {
            int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(static_cast<std::uint16_t>(m_port));
            (void)::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
            m_fillers.push_back(fd);
        }
    }

    // Requests whose head arrived, and connections that the client closed
    // while a script held them.
    int requests() const { return m_requests; }
    int dropped_by_client() const { return m_dropped; }

    // Waits (a few seconds at most) until `condition` holds.
    static bool eventually(const std::function<bool()>& condition) {
        for (int tries = 0; tries < 200; ++tries) {
            if (condition()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return condition();
    }

    // --- for scripts ---------------------------------------------------------
    static void write_all(int fd, const std::string& bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            auto wrote = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (wrote <= 0) {
                return;
            }
            sent += static_cast<std::size_t>(wrote);
        }
    }

    // Holds the connection until the client closes it or the server stops.
    void hold(int fd) {
        char buffer[256];
        while (!m_stopping) {
            pollfd ready{fd, POLLIN, 0};
            if (::poll(&ready, 1, 50) > 0) {
                if (::recv(fd, buffer, sizeof buffer, 0) <= 0) {
                    if (!m_stopping) {
                        ++m_dropped;
                    }
                    return;
                }
            }
        }
    }

    // Sleeps unless the server stops meanwhile.
    bool pause_for(std::chrono::milliseconds time) {
        const auto end = std::chrono::steady_clock::now() + time;
        while (!m_stopping && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return !m_stopping;
    }

private:
    void accept_all() {
        while (!m_stopping) {
            pollfd ready{m_listener, POLLIN, 0};
            if (::poll(&ready, 1, 50) <= 0) {
                continue;
            }
            int fd = ::accept(m_listener, nullptr, nullptr);
            if (fd < 0) {
                continue;
            }
            std::lock_guard lock(m_mutex);
            m_open.push_back(fd);
            m_connections.emplace_back([this, fd] { serve(fd); });
        }
    }

    void serve(int fd) {
        std::string head;
        char buffer[4096];
        while (head.find("\r\n\r\n") == std::string::npos) {
            auto got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0) {
                break;
            }
            head.append(buffer, static_cast<std::size_t>(got));
        }
        const auto start = head.find(' ') + 1;
        const auto path = head.substr(start, head.find(' ', start) - start);
        ++m_requests;
        if (auto found = m_routes.find(path); found != m_routes.end()) {
            found->second(*this, fd);
        } else {
            write_all(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
        }
        std::lock_guard lock(m_mutex);
        std::erase(m_open, fd);
        ::close(fd);
    }

    int m_listener = -1;
    int m_port = 0;
    std::map<std::string, Script> m_routes;
    std::atomic<bool> m_stopping = false;
    std::atomic<int> m_requests = 0;
    std::atomic<int> m_dropped = 0;
    std::mutex m_mutex;
    std::vector<int> m_open;
    std::vector<std::thread> m_connections;
    std::vector<int> m_fillers;
    std::thread m_acceptor;
};

} // namespace tallyra::testing
