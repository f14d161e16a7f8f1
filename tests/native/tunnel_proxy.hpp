#pragma once
// A minimal HTTP proxy for the HTTP facility's tests: answers every CONNECT
// with 200 and tunnels the connection to one fixed port of 127.0.0.1,
// whatever host the CONNECT names.

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tallyra::testing {

class TunnelProxy {
public:
    explicit TunnelProxy(int target_port) : m_target_port(target_port) {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = loopback(0);
        socklen_t length = sizeof address;
        if (m_listener < 0 ||
            ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 8) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }

    ~TunnelProxy() {
        m_stopping = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
        if (m_listener >= 0) {
            ::close(m_listener);
        }
    }

    TunnelProxy(const TunnelProxy&) = delete;
    TunnelProxy& operator=(const TunnelProxy&) = delete;

    int port() const { return m_port; }
    int tunnels() const { return m_tunnels; }

private:
    static sockaddr_in loopback(int port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        return address;
    }

    // One connection at a time, each until either side closes.
    void serve() {
        while (!m_stopping) {
            pollfd ready{m_listener, POLLIN, 0};
            if (::poll(&ready, 1, 100) <= 0) {
                continue;
            }
            int client = ::accept(m_listener, nullptr, nullptr);
            if (client < 0) {
                continue;
            }
            tunnel(client);
            ::close(client);
        }
    }

    void tunnel(int client) {
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            auto got = ::read(client, buffer, sizeof buffer);
            if (got <= 0) {
                return;
            }
            request.append(buffer, static_cast<std::size_t>(got));
        }
        if (!request.starts_with("CONNECT ")) {
            return;
        }
        int server = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in target = loopback(m_target_port);
        if (::connect(server, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
            ::close(server);
            return;
        }
        ++m_tunnels;
        const std::string established =
            "HTTP/1.1 200 Connection established\r\nProxy-Agent: tunnel-proxy\r\n\r\n";
        (void)::write(client, established.data(), established.size());
        pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        while (!m_stopping && ::poll(ends, 2, 100) >= 0) {
            bool closed = false;
            for (int i = 0; i < 2; ++i) {
                if (ends[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                    auto got = ::read(ends[i].fd, buffer, sizeof buffer);
                    if (got <= 0 ||
                        ::write(ends[1 - i].fd, buffer, static_cast<std::size_t>(got)) != got) {
                        closed = true;
                    }
                }
            }
            if (closed) {
                break;
            }
        }
        ::close(server);
    }

    int m_target_port;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<int> m_tunnels = 0;
    std::atomic<bool> m_stopping = false;
    std::thread m_thread;
};

} // namespace tallyra::testing
