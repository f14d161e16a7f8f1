// The HTTP facility against servers that stall, trickle, die or send heads
// that the page cannot take as they are: no server holds up the page's other
// requests, nothing is left open once the page is done with it, and every
// head the server sent reaches the page.

#include "http_test_app.hpp"
#include "scripted_http_server.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tallyra {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using testing::HttpApp;
using testing::make_http_app;
using testing::ScriptedHttpServer;

using Script = ScriptedHttpServer::Script;

Script answer(std::string response) {
    return [response](ScriptedHttpServer&, int fd) { ScriptedHttpServer::write_all(fd, response); };
}

// Writes `first`, then holds the connection.
Script answer_then_hold(std::string first) {
    return [first](ScriptedHttpServer& server, int fd) {
        ScriptedHttpServer::write_all(fd, first);
        server.hold(fd);
    };
}

// Every answer closes its connection, so no test depends on its reuse.
const std::string hello = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello";

bool answered(const HttpApp::Answer& answer) {
    return answer->has_value();
}

class HttpHostileServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tallyra-http-hostile-XXXXXX";
        m_folder = ::mkdtemp(pattern);
    }
    void TearDown() override { fs::remove_all(m_folder); }

    platform::HttpOptions options() const {
        platform::HttpOptions options;
        options.cookie_file = m_folder / ".cookies";
        return options;
    }

    fs::path m_folder;
};

TEST_F(HttpHostileServerTest, NewRequestIsAnsweredWhileOthersStallOrWaitForTheReader) {
    ScriptedHttpServer stalling;
    stalling.route("/stall", [](ScriptedHttpServer& server, int fd) { server.hold(fd); });
    // Far more than the facility keeps unread for the page: the transfer
    // must wait for reads that never come.
    const std::string big(3 << 20, 'x');
    stalling.route("/big", answer("HTTP/1.1 200 OK\r\nContent-Length: " +
                                  std::to_string(big.size()) + "\r\n\r\n" + big));
    stalling.start();
    ScriptedHttpServer other;
    other.route("/hello", answer(hello));
    other.start();

    auto test = make_http_app(options());
    std::vector<HttpApp::Answer> stalled;
    for (int i = 0; i < 20; ++i) {
        stalled.push_back(test.start_send("GET", stalling.url("/stall")));
    }
    for (int i = 0; i < 8; ++i) {
        auto head = test.send("GET", stalling.url("/big"));
        ASSERT_TRUE(head) << head.error().message;
        EXPECT_EQ((*head)["status"], 200);
    }
    ASSERT_TRUE(ScriptedHttpServer::eventually([&] { return stalling.requests() == 28; }));

    auto head = test.send("GET", other.url("/hello"));
    ASSERT_TRUE(head) << head.error().message;
    auto body = test.read_all((*head)["rid"]);
    ASSERT_TRUE(body) << body.error().message;
    EXPECT_EQ(*body, "hello");
    test.drain();
    EXPECT_TRUE(std::none_of(stalled.begin(), stalled.end(), answered));
}

TEST_F(HttpHostileServerTest, ExchangeWithoutProgressFailsAfterTheIdleLimit) {
    const std::string head_of_10 =
        "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nConnection: close\r\n\r\n";
    ScriptedHttpServer server;
    server.route("/silent", [](ScriptedHttpServer& server, int fd) { server.hold(fd); });
    server.route("/stall-body", answer_then_hold(head_of_10 + "12345"));
    server.route("/die-body", answer(head_of_10 + "12345"));
    // Slower in all than the idle limit, but never silent for that long.
    server.route("/trickle", [head_of_10](ScriptedHttpServer& server, int fd) {
        ScriptedHttpServer::write_all(fd, head_of_10);
        for (char digit = '0'; digit <= '9' && server.pause_for(150ms); ++digit) {
            ScriptedHttpServer::write_all(fd, std::string(1, digit));
        }
    });
    server.start();

    struct Row {
        std::string path;
        std::string head_error; // empty: the head arrives
        std::string body_error; // empty: the body arrives
        std::string body;
    };
    const std::string stalled = "No data received for 1000 milliseconds";
    const std::vector<Row> rows = {
        {"/silent", stalled, "", ""},
        {"/stall-body", "", stalled, ""},
        {"/die-body", "", "transfer closed with 5 bytes remaining to read", ""},
        {"/trickle", "", "", "0123456789"},
    };
    auto limited = options();
    limited.idle_timeout = 1000ms;
    auto test = make_http_app(limited);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        auto head = test.send("GET", server.url(row.path));
        if (!row.head_error.empty()) {
            ASSERT_FALSE(head);
            EXPECT_EQ(head.error().message, row.head_error);
            continue;
        }
        ASSERT_TRUE(head) << head.error().message;
        auto body = test.read_all((*head)["rid"]);
        if (!row.body_error.empty()) {
            ASSERT_FALSE(body);
            EXPECT_EQ(body.error().message, row.body_error);
        } else {
            ASSERT_TRUE(body) << body.error().message;
            EXPECT_EQ(*body, row.body);
        }
    }
    EXPECT_EQ(test.facility().open_resources(), 0u);
}

TEST_F(HttpHostileServerTest, ConnectionNeverAcceptedFailsAfterTheConnectLimit) {
    ScriptedHttpServer unanswering(0);
    unanswering.fill_backlog(2);
    auto limited = options();
    limited.connect_timeout = 300ms;
    auto test = make_http_app(limited);
    auto head = test.send("GET", unanswering.url("/hello"));
    ASSERT_FALSE(head);
    // libcurl's text, which depends on where in the handshake it waited.
    EXPECT_THAT(head.error().message,
                ::testing::AnyOf(::testing::StartsWith("Connection timeout after "),
                                 ::testing::EndsWith(": Timeout was reached")));
}

TEST_F(HttpHostileServerTest, ReplacedPageLeavesNothingOpen) {
    ScriptedHttpServer server;
    server.route("/stall", [](ScriptedHttpServer& server, int fd) { server.hold(fd); });
    server.route("/partial",
                 answer_then_hold("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nfirst piece"));
    server.start();
    auto test = make_http_app(options());
    auto& facility = test.facility();

    // A request still waiting for its head, a body half read, one never read.
    auto waiting = test.start_send("GET", server.url("/stall"));
    auto partial = test.send("GET", server.url("/partial"));
    ASSERT_TRUE(partial) << partial.error().message;
    ASSERT_TRUE(test.invoke("fetch_read_body", {{"rid", (*partial)["rid"]}}));
    auto unread = test.send("GET", server.url("/partial"));
    ASSERT_TRUE(unread) << unread.error().message;
    auto pending_read = test.start("fetch_read_body", {{"rid", (*partial)["rid"]}});
    ASSERT_TRUE(ScriptedHttpServer::eventually([&] { return server.requests() == 3; }));

    test.backend->reload_page(*test.app, "main");
    test.drain();
    EXPECT_EQ(facility.open_resources(), 0u);
    ASSERT_TRUE(test.settle([&] { return answered(waiting) && answered(pending_read); }));
    EXPECT_FALSE(**waiting);
    EXPECT_FALSE(**pending_read);
    // The server sees every connection closed.
    EXPECT_TRUE(ScriptedHttpServer::eventually([&] { return server.dropped_by_client() == 3; }));
}

// The page gives up on a request whose answer does not come in time and
// cancels it: the connection closes and the waiting send is answered.
TEST_F(HttpHostileServerTest, CancelledWhileWaitingForItsHead) {
    ScriptedHttpServer server;
    server.route("/stall", [](ScriptedHttpServer& server, int fd) { server.hold(fd); });
    server.start();
    auto test = make_http_app(options());

    auto rid = test.fetch("POST", server.url("/stall"));
    ASSERT_TRUE(rid) << rid.error().message;
    auto waiting = test.start("fetch_send", {{"rid", *rid}});
    ASSERT_TRUE(ScriptedHttpServer::eventually([&] { return server.requests() == 1; }));

    EXPECT_EQ(test.invoke("fetch_cancel", {{"rid", *rid}}).value(), nullptr);
    ASSERT_TRUE(test.settle([&] { return answered(waiting); }));
    EXPECT_FALSE(**waiting);
    EXPECT_EQ(test.facility().open_resources(), 0u);
    EXPECT_TRUE(ScriptedHttpServer::eventually([&] { return server.dropped_by_client() == 1; }));
}

TEST_F(HttpHostileServerTest, OddHeadsReachThePageAsBytes) {
    // As a browser's fetch reads a head: each byte is one character, which is
    // all that the page's Headers take. (The page leaves out what they refuse.)
    ScriptedHttpServer server;
    server.route("/odd", answer("HTTP/1.1 200 OK \xe2\x9c\x93\r\n"
                                "X-Euro: 10 \xe2\x82\xac\r\n"
                                "X-Latin: caf\xe9\r\n"
                                "Bad Name: dropped\r\n"
                                "Content-Length: 2\r\nConnection: close\r\n\r\n{}"));
    server.route("/switch", answer_then_hold("HTTP/1.1 101 Switching Protocols\r\n"
                                             "Upgrade: something\r\nConnection: upgrade\r\n\r\n"));
    server.start();
    auto test = make_http_app(options());

    auto odd = test.send("GET", server.url("/odd"));
    ASSERT_TRUE(odd) << odd.error().message;
    EXPECT_EQ((*odd)["statusText"], "OK \u00e2\u009c\u0093");
    EXPECT_EQ(testing::header(*odd, "x-euro"), "10 \u00e2\u0082\u00ac");
    EXPECT_EQ(testing::header(*odd, "x-latin"), "caf\u00e9");
    EXPECT_NO_THROW((void)odd->dump());
    auto body = test.read_all((*odd)["rid"]);
    ASSERT_TRUE(body) << body.error().message;
    EXPECT_EQ(*body, "{}");

    // A final 101 has no body here: the exchange ends with its head.
    auto switched = test.send("GET", server.url("/switch"));
    ASSERT_TRUE(switched) << switched.error().message;
    EXPECT_EQ((*switched)["status"], 101);
    EXPECT_TRUE(test.settle([&] { return test.facility().open_resources() == 0; }));
}

} // namespace
} // namespace tallyra
