// The HTTP facility against a local HTTPS server: the service's domain is
// mapped to 127.0.0.1 and served with a certificate made for it, so the real
// URL scope of the access rules applies.

#include "build_settings.hpp"
#include "http_test_app.hpp"
#include "https_test_server.hpp"
#include "tunnel_proxy.hpp"

#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>

namespace tallyra {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using platform::Result;
using testing::header;
using testing::HttpApp;
using testing::make_http_app;

const std::string domain = build_settings::service_domain;

std::string service_url(const std::string& path) {
    return "https://" + domain + path;
}

// Bytes that the heap holds, in every thread's arena.
std::ptrdiff_t heap_in_use() {
    const auto info = ::mallinfo2();
    return static_cast<std::ptrdiff_t>(info.uordblks + info.hblkhd);
}

// The heap once it stopped growing for a second (a few seconds at most).
std::ptrdiff_t settled_heap_in_use() {
    auto last = heap_in_use();
    for (int quiet = 0, tries = 0; quiet < 10 && tries < 150; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const auto now = heap_in_use();
        quiet = now > last ? 0 : quiet + 1;
        last = std::max(last, now);
    }
    return last;
}

int closed_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// Another instance that saves its cookies holds their folder locked meanwhile.
class FolderLock {
public:
    explicit FolderLock(const fs::path& folder)
        : m_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        EXPECT_EQ(::flock(m_fd, LOCK_EX), 0);
    }
    ~FolderLock() { release(); }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    void release() {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

private:
    int m_fd;
};

bool holds_session_cookie(const fs::path& file) {
    std::ifstream in(file);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.find("\tsession\tabc123") != std::string::npos;
}

class HttpFacilityTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/tallyra-http-XXXXXX";
        s_folder = ::mkdtemp(pattern);
        ASSERT_TRUE(testing::make_certificate(s_folder, domain));
    }
    static void TearDownTestSuite() { fs::remove_all(s_folder); }

    void SetUp() override {
        m_folder = s_folder / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(m_folder);
        m_server = std::make_unique<testing::HttpsTestServer>(s_folder);
        ASSERT_GT(m_server->port(), 0) << "the test server did not start";
    }

    platform::HttpOptions options() const { return options_for(*m_server); }

    // The service's domain served by `server`, such as one that offers HTTP/2.
    platform::HttpOptions options_for(const testing::HttpsTestServer& server) const {
        platform::HttpOptions options;
        options.ca_file = (s_folder / "cert.pem").string();
        options.connect_to = {"::127.0.0.1:" + std::to_string(server.port())};
        options.cookie_file = m_folder / "data" / ".cookies";
        return options;
    }

    inline static fs::path s_folder;
    fs::path m_folder;
    std::unique_ptr<testing::HttpsTestServer> m_server;
};

TEST_F(HttpFacilityTest, AnswersStatusHeadersAndBody) {
    auto test = make_http_app(options());
    auto head = test.send("GET", service_url("/hello"));
    ASSERT_TRUE(head) << head.error().message;
    EXPECT_EQ((*head)["status"], 200);
    EXPECT_EQ((*head)["statusText"], "OK");
    EXPECT_EQ((*head)["url"], service_url("/hello"));
    EXPECT_EQ(header(*head, "x-test"), "yes");
    EXPECT_EQ(header(*head, "content-type"), "text/plain");
    auto body = test.read_all((*head)["rid"]);
    ASSERT_TRUE(body) << body.error().message;
    EXPECT_EQ(*body, "hello");
    // The body is gone once it was read to its end.
    EXPECT_FALSE(test.invoke("fetch_read_body", {{"rid", (*head)["rid"]}}));
}

TEST_F(HttpFacilityTest, SendsMethodHeadersAndBodyAsGiven) {
    struct Row {
        std::string method;
        json headers;
        json data; // text of the body, or null
        json content_type;
        std::string body;
    };
    const std::vector<Row> rows = {
        {"POST",
         json::array({json::array({"Content-Type", "application/json"}),
                      json::array({"Authorization", "Bearer t0ken"})}),
         R"({"a":1})", "application/json", R"({"a":1})"},
        // No body, no content type: not even libcurl's form default.
        {"POST", json::array(), nullptr, nullptr, ""},
        {"PATCH", json::array(), nullptr, nullptr, ""},
        {"DELETE", json::array({json::array({"Accept", "application/json"})}), nullptr, nullptr,
         ""},
    };
    auto test = make_http_app(options());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.method + " " + row.headers.dump());
        json data = row.data.is_null()
                        ? json(nullptr)
                        : json(platform::base64::encode(row.data.get<std::string>()));
        auto head = test.send(row.method, service_url("/echo"), row.headers, data);
        ASSERT_TRUE(head) << head.error().message;
        ASSERT_TRUE(test.read_all((*head)["rid"]));
        auto seen = m_server->requests().back();
        EXPECT_EQ(seen["method"], row.method);
        EXPECT_EQ(seen["contentType"], row.content_type);
        EXPECT_EQ(seen["body"], row.body);
    }
    EXPECT_EQ(m_server->requests().front()["authorization"], "Bearer t0ken");
}

TEST_F(HttpFacilityTest, StreamsTheBodyPieceByPiece) {
    auto test = make_http_app(options());
    auto head = test.send("GET", service_url("/stream"));
    ASSERT_TRUE(head) << head.error().message;
    // The server holds the rest of the body: the first piece comes alone.
    std::string first;
    while (first.size() < std::string("first piece").size()) {
        auto piece = test.invoke("fetch_read_body", {{"rid", (*head)["rid"]}});
        ASSERT_TRUE(piece) << piece.error().message;
        ASSERT_FALSE((*piece)["done"].get<bool>());
        first += platform::base64::decode((*piece)["data"].get<std::string>()).value();
    }
    EXPECT_EQ(first, "first piece");
    // Another request meanwhile lets the server send the rest.
    auto release = test.send("GET", service_url("/release"));
    ASSERT_TRUE(release) << release.error().message;
    ASSERT_TRUE(test.read_all((*release)["rid"]));
    auto rest = test.read_all((*head)["rid"]);
    ASSERT_TRUE(rest) << rest.error().message;
    EXPECT_EQ(*rest, "second piece");
}

TEST_F(HttpFacilityTest, LargeBodyArrivesWholeWhileTheReaderLags) {
    // Several times what the facility holds unread, so the transfer waits for
    // the reads in between.
    const std::size_t size = 3 * platform::HttpBody::unread_limit + 12345;
    auto test = make_http_app(options());
    auto head = test.send("GET", service_url("/big?size=" + std::to_string(size)));
    ASSERT_TRUE(head) << head.error().message;
    int pieces = 0;
    auto body = test.read_all((*head)["rid"], &pieces);
    ASSERT_TRUE(body) << body.error().message;
    ASSERT_EQ(body->size(), size);
    EXPECT_GT(pieces, 1);
    for (std::size_t i = 0; i < size; i += 4099) {
        ASSERT_EQ(static_cast<unsigned char>((*body)[i]), i % 251) << "at " << i;
    }
}

TEST_F(HttpFacilityTest, LargeBodiesOverHttp2ArriveWholeWhileTheReaderLags) {
    // Each body waits for its reader in turn while the others go on, each
    // over a connection of its own.
    testing::HttpsTestServer h2_server(s_folder, true);
    ASSERT_GT(h2_server.port(), 0);
    auto h2 = options_for(h2_server);
    auto test = make_http_app(h2);
    const std::size_t size = 3 * platform::HttpBody::unread_limit + 777;
    std::vector<json> rids;
    for (int i = 0; i < 4; ++i) {
        auto head = test.send("GET", service_url("/big?size=" + std::to_string(size)));
        ASSERT_TRUE(head) << head.error().message;
        rids.push_back((*head)["rid"]);
    }
    std::vector<std::string> bodies(rids.size());
    for (std::size_t done = 0; done < rids.size();) {
        done = 0;
        for (std::size_t i = 0; i < rids.size(); ++i) {
            if (bodies[i].size() == size) {
                ++done;
                continue;
            }
            auto piece = test.invoke("fetch_read_body", {{"rid", rids[i]}});
            ASSERT_TRUE(piece) << piece.error().message;
            bodies[i] += platform::base64::decode((*piece)["data"].get<std::string>()).value();
            ASSERT_LE(bodies[i].size(), size);
        }
    }
    for (const auto& body : bodies) {
        EXPECT_EQ(static_cast<unsigned char>(body.back()), (size - 1) % 251);
    }
    // The next exchange takes one of them again.
    auto hello = test.send("GET", service_url("/hello"));
    ASSERT_TRUE(hello) << hello.error().message;
    ASSERT_TRUE(test.read_all((*hello)["rid"]));
    EXPECT_EQ(h2_server.connections(), 4);
    EXPECT_EQ(h2_server.requests().back()["version"], "2.0");
}

TEST_F(HttpFacilityTest, Http2ConnectionThatWentSilentIsNotReused) {
    testing::HttpsTestServer h2_server(s_folder, true);
    ASSERT_GT(h2_server.port(), 0);
    auto h2 = options_for(h2_server);
    // Long enough for a slow machine to answer /hello within it.
    h2.idle_timeout = std::chrono::milliseconds(2000);
    auto test = make_http_app(h2);
    auto silent = test.send("GET", service_url("/silent"));
    ASSERT_FALSE(silent);
    EXPECT_EQ(silent.error().message, "No data received for 2000 milliseconds");
    auto hello = test.send("GET", service_url("/hello"));
    ASSERT_TRUE(hello) << hello.error().message;
    EXPECT_EQ(h2_server.connections(), 2);
}

TEST_F(HttpFacilityTest, Http2ConnectionOfACancelledExchangeIsNotReused) {
    // The page gives up on an exchange whose connection went silent, before
    // the idle limit: the next request must not wait out that limit on it.
    struct Row {
        std::string path;
        bool head_arrives; // before the connection goes silent
    };
    for (const auto& row : {Row{"/hush", false}, Row{"/hush-after-head", true}}) {
        SCOPED_TRACE(row.path);
        testing::HttpsTestServer h2_server(s_folder, true);
        ASSERT_GT(h2_server.port(), 0);
        auto h2 = options_for(h2_server);
        h2.idle_timeout = std::chrono::milliseconds(4000);
        auto test = make_http_app(h2);
        auto rid = test.fetch("GET", service_url(row.path));
        ASSERT_TRUE(rid) << rid.error().message;
        auto sent = test.start("fetch_send", {{"rid", *rid}});
        if (row.head_arrives) {
            ASSERT_TRUE(test.settle([&] { return sent->has_value(); }));
            ASSERT_TRUE(sent->value()) << sent->value().error().message;
            EXPECT_TRUE(test.invoke("fetch_cancel_body", {{"rid", (*sent->value())["rid"]}}));
        } else {
            ASSERT_TRUE(h2_server.wait_for_request(row.path));
            EXPECT_TRUE(test.invoke("fetch_cancel", {{"rid", *rid}}));
            ASSERT_TRUE(test.settle([&] { return sent->has_value(); }));
            EXPECT_FALSE(sent->value());
        }

        auto hello = test.send("GET", service_url("/hello"));
        ASSERT_TRUE(hello) << hello.error().message;
        auto body = test.read_all((*hello)["rid"]);
        ASSERT_TRUE(body) << body.error().message;
        EXPECT_EQ(*body, "hello");
        EXPECT_EQ(h2_server.connections(), 2);
    }
}

TEST_F(HttpFacilityTest, Http2ConnectionOfABodyCancelledWhileItArrivesIsNotReused) {
    // The cancel may reach the transfer while libcurl hands it a piece, or
    // between pieces: either way the next request goes out elsewhere. Where
    // it lands is down to timing, so a few rounds take both ways.
    testing::HttpsTestServer h2_server(s_folder, true);
    ASSERT_GT(h2_server.port(), 0);
    auto h2 = options_for(h2_server);
    auto test = make_http_app(h2);
    for (int round = 0; round < 15; ++round) {
        SCOPED_TRACE(round);
        auto flood = test.send("GET", service_url("/flood?size=" + std::to_string(100 << 20)));
        ASSERT_TRUE(flood) << flood.error().message;
        for (int piece = 0; piece < 3; ++piece) {
            ASSERT_TRUE(test.invoke("fetch_read_body", {{"rid", (*flood)["rid"]}}));
        }
        ASSERT_TRUE(test.invoke("fetch_cancel_body", {{"rid", (*flood)["rid"]}}));
        auto hello = test.send("GET", service_url("/hello"));
        ASSERT_TRUE(hello) << hello.error().message;
        ASSERT_TRUE(test.read_all((*hello)["rid"]));
        const auto requests = h2_server.requests();
        ASSERT_GE(requests.size(), 2u);
        EXPECT_NE(requests.back()["connection"], requests[requests.size() - 2]["connection"]);
    }
}

TEST_F(HttpFacilityTest, Http2ConnectionThatWentSilentTakesNoNewExchange) {
    // One exchange on the connection waits for the page while another finds
    // the connection silent: later requests must not be sent into the silence.
    testing::HttpsTestServer h2_server(s_folder, true);
    ASSERT_GT(h2_server.port(), 0);
    auto h2 = options_for(h2_server);
    h2.idle_timeout = std::chrono::milliseconds(1500);
    auto test = make_http_app(h2);
    auto waiting = test.send("GET", service_url("/flood?size=" + std::to_string(256 << 20)));
    ASSERT_TRUE(waiting) << waiting.error().message;
    auto hushed = test.send("GET", service_url("/hush"));
    ASSERT_FALSE(hushed);
    EXPECT_EQ(hushed.error().message, "No data received for 1500 milliseconds");

    auto answers_hello = [&] {
        auto hello = test.send("GET", service_url("/hello"));
        ASSERT_TRUE(hello) << hello.error().message;
        auto body = test.read_all((*hello)["rid"]);
        ASSERT_TRUE(body) << body.error().message;
        EXPECT_EQ(*body, "hello");
    };
    {
        SCOPED_TRACE("while the body waits");
        answers_hello();
    }
    // Nor did the silence cost the waiting body: it goes on once read.
    for (std::size_t got = 0; got <= 2 * platform::HttpBody::unread_limit;) {
        auto piece = test.invoke("fetch_read_body", {{"rid", (*waiting)["rid"]}});
        ASSERT_TRUE(piece) << piece.error().message;
        got += platform::base64::decode((*piece)["data"].get<std::string>()).value().size();
    }
    ASSERT_TRUE(test.invoke("fetch_cancel_body", {{"rid", (*waiting)["rid"]}}));
    SCOPED_TRACE("once the body is given up");
    answers_hello();
}

TEST_F(HttpFacilityTest, PausedHttp2BodiesHoldLittleMemory) {
    // Bodies far larger than the page reads, none of them read: each waits
    // with what the facility holds unread, the server keeps the rest.
    testing::HttpsTestServer h2_server(s_folder, true);
    ASSERT_GT(h2_server.port(), 0);
    auto h2 = options_for(h2_server);
    auto test = make_http_app(h2);
    auto warm = test.send("GET", service_url("/hello"));
    ASSERT_TRUE(warm) << warm.error().message;
    ASSERT_TRUE(test.read_all((*warm)["rid"]));

    const auto before = heap_in_use();
    constexpr int bodies = 8;
    for (int i = 0; i < bodies; ++i) {
        auto head = test.send("GET", service_url("/flood?size=" + std::to_string(100 << 20)));
        ASSERT_TRUE(head) << head.error().message;
    }
    const auto held = settled_heap_in_use() - before;
    // What the facility holds unread for each (its text may have grown to
    // twice that), and libcurl's buffers of the connection.
    EXPECT_LT(held, bodies * 3 * static_cast<std::ptrdiff_t>(platform::HttpBody::unread_limit))
        << held / 1024 / 1024 << " MiB";
    EXPECT_EQ(h2_server.requests().back()["version"], "2.0");
}

TEST_F(HttpFacilityTest, ResponsesWithoutBodyLeaveNothingOpen) {
    // The page reads no body of these, so none is kept for it.
    auto test = make_http_app(options());
    for (const auto& [method, path] :
         std::vector<std::pair<std::string, std::string>>{{"GET", "/status?code=204"},
                                                          {"GET", "/status?code=205"},
                                                          {"GET", "/status?code=304"},
                                                          {"HEAD", "/hello"}}) {
        SCOPED_TRACE(method + " " + path);
        auto head = test.send(method, service_url(path));
        ASSERT_TRUE(head) << head.error().message;
        EXPECT_EQ((*head)["status"], path == "/hello" ? 200 : std::stoi(path.substr(13)));
        EXPECT_TRUE(test.settle([&] { return test.facility().open_resources() == 0; }));
        EXPECT_FALSE(test.invoke("fetch_read_body", {{"rid", (*head)["rid"]}}));
    }
}

TEST_F(HttpFacilityTest, RefusesUrlsOutsideTheScopeWithoutConnecting) {
    const std::vector<std::string> urls = {
        "https://outside.example/hello",
        "http://" + domain + "/hello",
        "https://" + domain + ":8443/hello",
        "https://" + domain + ".outside.example/hello",
        "https://outside.example\\@" + domain + "/hello",
        "not a url",
    };
    auto test = make_http_app(options());
    for (const auto& url : urls) {
        SCOPED_TRACE(url);
        auto rid = test.fetch("GET", url);
        ASSERT_FALSE(rid);
        EXPECT_EQ(rid.error().message, "url not allowed on the configured scope: " + url);
    }
    EXPECT_TRUE(m_server->log().empty()) << m_server->log().front().dump();
}

TEST_F(HttpFacilityTest, FollowsRedirectsInsideTheScope) {
    struct Row {
        std::string method;
        int status;
        std::string to;
        std::string final_url;
        std::string hop_method;
        json hop_authorization;
        std::string hop_body;
    };
    const std::string sub = "https://api." + domain + "/echo";
    const std::vector<Row> rows = {
        {"GET", 302, "/echo", service_url("/echo"), "GET", "Bearer t0ken", ""},
        // A token is for its own origin only.
        {"GET", 301, sub, sub, "GET", nullptr, ""},
        // A 303 turns the request into a GET without body; a 307 repeats it.
        {"POST", 303, "/echo", service_url("/echo"), "GET", "Bearer t0ken", ""},
        {"POST", 307, "/echo", service_url("/echo"), "POST", "Bearer t0ken", "payload"},
    };
    auto test = make_http_app(options());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.method + " " + std::to_string(row.status) + " " + row.to);
        auto head = test.send(
            row.method,
            service_url("/redirect?status=" + std::to_string(row.status) + "&to=" + row.to),
            json::array({json::array({"Authorization", "Bearer t0ken"})}),
            row.method == "POST" ? json(platform::base64::encode("payload")) : json(nullptr));
        ASSERT_TRUE(head) << head.error().message;
        EXPECT_EQ((*head)["status"], 200);
        EXPECT_EQ((*head)["url"], row.final_url);
        ASSERT_TRUE(test.read_all((*head)["rid"]));
        auto hop = m_server->requests().back();
        EXPECT_EQ(hop["method"], row.hop_method);
        EXPECT_EQ(hop["authorization"], row.hop_authorization);
        EXPECT_EQ(hop["body"], row.hop_body);
    }
}

TEST_F(HttpFacilityTest, RefusesRedirectsOutsideTheScopeAndEndlessOnes) {
    struct Row {
        std::string path;
        std::string error;
        std::size_t requests; // that reached the server
    };
    const std::vector<Row> rows = {
        {"/redirect?to=https://outside.example/hello",
         "url not allowed on the configured scope: https://outside.example/hello", 1},
        {"/redirect?to=http://" + domain + "/hello",
         "url not allowed on the configured scope: http://" + domain + "/hello", 1},
        // The first request and ten redirects, then libcurl's own text.
        {"/loop", "Number of redirects hit maximum amount", 11},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        auto test = make_http_app(options());
        const auto before = m_server->requests().size();
        auto head = test.send("GET", service_url(row.path));
        ASSERT_FALSE(head);
        EXPECT_EQ(head.error().message, row.error);
        EXPECT_EQ(m_server->requests().size() - before, row.requests);
    }
    for (const auto& seen : m_server->requests()) {
        EXPECT_EQ(seen["host"], domain);
    }
}

TEST_F(HttpFacilityTest, ConnectionAndCertificateFailuresCarryLibcurlsText) {
    struct Row {
        std::string name;
        platform::HttpOptions options;
        std::string error_start;
    };
    auto untrusted = options();
    untrusted.ca_file.clear(); // the system's authorities do not know the test's
    auto unreachable = options();
    unreachable.connect_to = {"::127.0.0.1:" + std::to_string(closed_port())};
    const std::vector<Row> rows = {
        {"untrusted certificate", untrusted, "SSL certificate problem"},
        {"nobody listening", unreachable, "Failed to connect to "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto test = make_http_app(row.options);
        auto head = test.send("GET", service_url("/hello"));
        ASSERT_FALSE(head);
        EXPECT_EQ(head.error().message.rfind(row.error_start, 0), 0u) << head.error().message;
    }
    EXPECT_TRUE(m_server->requests().empty());
}

TEST_F(HttpFacilityTest, ThroughAProxyThePageGetsTheServicesResponse) {
    // A proxy from the environment tunnels https with CONNECT; its own
    // "200 Connection established" is not the service's answer.
    testing::TunnelProxy proxy(m_server->port());
    ASSERT_GT(proxy.port(), 0);
    ::setenv("https_proxy", ("http://127.0.0.1:" + std::to_string(proxy.port())).c_str(), 1);
    ::unsetenv("no_proxy");
    ::unsetenv("NO_PROXY");
    auto through_proxy = options();
    through_proxy.connect_to.clear(); // the proxy knows where the service is

    auto test = make_http_app(through_proxy);
    auto missing = test.send("GET", service_url("/status?code=404"));
    auto hello = test.send("GET", service_url("/hello"));
    ::unsetenv("https_proxy");

    ASSERT_TRUE(missing) << missing.error().message;
    EXPECT_EQ((*missing)["status"], 404);
    ASSERT_TRUE(hello) << hello.error().message;
    EXPECT_EQ((*hello)["status"], 200);
    EXPECT_EQ((*hello)["statusText"], "OK");
    EXPECT_EQ(header(*hello, "x-test"), "yes");
    EXPECT_EQ(header(*hello, "proxy-agent"), "<absent>");
    auto body = test.read_all((*hello)["rid"]);
    ASSERT_TRUE(body) << body.error().message;
    EXPECT_EQ(*body, "hello");
    EXPECT_GE(proxy.tunnels(), 1);
}

TEST_F(HttpFacilityTest, CookiesAreKeptPrivateAndSentAgainByTheNextRun) {
    const auto jar = *options().cookie_file;
    {
        auto first_run = make_http_app(options());
        auto head = first_run.send("GET", service_url("/cookie/set"));
        ASSERT_TRUE(head) << head.error().message;
        ASSERT_TRUE(first_run.read_all((*head)["rid"]));
    }
    struct stat info {};
    ASSERT_EQ(::stat(jar.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Nothing left behind by the atomic replacement.
    EXPECT_EQ(std::distance(fs::directory_iterator(jar.parent_path()), fs::directory_iterator()),
              1);

    auto next_run = make_http_app(options());
    auto head = next_run.send("GET", service_url("/cookie/echo"));
    ASSERT_TRUE(head) << head.error().message;
    auto body = next_run.read_all((*head)["rid"]);
    ASSERT_TRUE(body) << body.error().message;
    EXPECT_EQ(*body, "session=abc123");
}

TEST_F(HttpFacilityTest, ACookieFolderLockedElsewhereHoldsUpNoExchange) {
    const auto jar = *options().cookie_file;
    fs::create_directories(jar.parent_path());
    auto quick = options();
    quick.idle_timeout = std::chrono::milliseconds(1500);
    auto test = make_http_app(quick);
    // Declared after the app, so that it is released before the app goes.
    FolderLock held(jar.parent_path());

    auto answered = [&](const HttpApp::Answer& answer) {
        return test.settle([&] { return answer->has_value(); });
    };
    auto set = test.start_send("GET", service_url("/cookie/set"));
    ASSERT_TRUE(answered(set)) << "the response that sets a cookie waits for the lock";
    ASSERT_TRUE(set->value()) << set->value().error().message;
    auto hello = test.start_send("GET", "https://api." + domain + "/hello");
    ASSERT_TRUE(answered(hello)) << "another request waits for the lock";
    EXPECT_TRUE(hello->value());
    auto silent = test.start_send("GET", service_url("/silent"));
    ASSERT_TRUE(answered(silent)) << "the idle limit waits for the lock";
    ASSERT_FALSE(silent->value());
    EXPECT_EQ(silent->value().error().message, "No data received for 1500 milliseconds");
    EXPECT_FALSE(holds_session_cookie(jar));

    // Saved once the other instance lets go.
    held.release();
    EXPECT_TRUE(test.settle([&] { return holds_session_cookie(jar); }));
}

TEST_F(HttpFacilityTest, CookiesNotYetSavedAreWrittenAtExit) {
    using ::testing::ExitedWithCode;
    const auto jar = *options().cookie_file;
    fs::create_directories(jar.parent_path());
    auto run_and_quit = [&] {
        auto test = make_http_app(options());
        auto head = test.send("GET", service_url("/cookie/set"));
        if (!head || (*head)["status"] != 200) {
            std::_Exit(3);
        }
        (void)test.app->request_exit(0);
        test.drain();
        std::_Exit(4); // the drain ends the process
    };
    EXPECT_EXIT(run_and_quit(), ExitedWithCode(0), "");
    EXPECT_TRUE(holds_session_cookie(jar));

    // A folder that stays locked holds up the end only briefly, and says so.
    fs::remove(jar);
    FolderLock held(jar.parent_path());
    EXPECT_EXIT(run_and_quit(), ExitedWithCode(0), "Could not save the cookies: ");
    EXPECT_FALSE(holds_session_cookie(jar));
}

TEST_F(HttpFacilityTest, CancellingABodyStopsItsTransfer) {
    auto test = make_http_app(options());
    auto head = test.send("GET", service_url("/stream"));
    ASSERT_TRUE(head) << head.error().message;
    auto piece = test.invoke("fetch_read_body", {{"rid", (*head)["rid"]}});
    ASSERT_TRUE(piece) << piece.error().message;
    EXPECT_EQ(test.invoke("fetch_cancel_body", {{"rid", (*head)["rid"]}}).value(), nullptr);
    EXPECT_TRUE(m_server->wait_for_event("aborted"));
    auto after = test.invoke("fetch_read_body", {{"rid", (*head)["rid"]}});
    ASSERT_FALSE(after);
    EXPECT_EQ(after.error().message, "invalid resource id: " + (*head)["rid"].dump());
    // A second cancel of what is gone is no failure.
    EXPECT_TRUE(test.invoke("fetch_cancel_body", {{"rid", (*head)["rid"]}}));
}

TEST_F(HttpFacilityTest, CancelledRequestIsNeverSent) {
    auto test = make_http_app(options());
    auto rid = test.fetch("GET", service_url("/hello"));
    ASSERT_TRUE(rid) << rid.error().message;
    EXPECT_EQ(test.invoke("fetch_cancel", {{"rid", *rid}}).value(), nullptr);
    auto head = test.invoke("fetch_send", {{"rid", *rid}});
    ASSERT_FALSE(head);
    EXPECT_EQ(head.error().message, "invalid resource id: " + rid->dump());
    EXPECT_TRUE(m_server->log().empty());
}

TEST_F(HttpFacilityTest, AppMayGoAwayWhileTransfersRun) {
    auto test = make_http_app(options());
    for (int i = 0; i < 2; ++i) {
        auto head = test.send("GET", service_url("/stream"));
        ASSERT_TRUE(head) << head.error().message;
    }
    // A request whose send has not been asked for, too.
    ASSERT_TRUE(test.fetch("GET", service_url("/hello")));
    test.app.reset();
    EXPECT_TRUE(m_server->wait_for_event("aborted"));
}

TEST_F(HttpFacilityTest, MalformedArgumentsAreRefused) {
    struct Row {
        std::string command;
        json args;
        std::string error_start;
    };
    auto config = [](json changes) {
        json base = {{"method", "GET"}, {"url", service_url("/hello")}, {"headers", json::array()}};
        base.update(changes);
        return json{{"clientConfig", base}};
    };
    const std::string bad_args = "invalid args `clientConfig` for command `plugin:http|fetch`: ";
    const std::vector<Row> rows = {
        {"fetch", json::object(), "invalid args `clientConfig`"},
        {"fetch", config({{"method", "GE T"}}), bad_args + "invalid value: string \"GE T\""},
        {"fetch", config({{"url", 5}}), bad_args + "invalid type: integer `5`"},
        {"fetch", config({{"headers", json::array({json::array({"X-A", "1\r\nX-B: 2"})})}}),
         bad_args + "invalid value: string"},
        {"fetch", config({{"headers", json::array({json::array({"X A", "1"})})}}),
         bad_args + "invalid value: string \"X A\""},
        {"fetch", config({{"data", "not base64!"}}), bad_args + "invalid base64"},
        {"fetch_send", {{"rid", 999}}, "invalid resource id: 999"},
        {"fetch_send", {{"rid", "1"}}, "invalid args `rid`"},
        {"fetch_read_body", {{"rid", 999}}, "invalid resource id: 999"},
    };
    auto test = make_http_app(options());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.command + " " + row.args.dump());
        auto answer = test.invoke(row.command, row.args);
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error().message.rfind(row.error_start, 0), 0u) << answer.error().message;
    }
}

TEST(HttpBase64, DecodesOnlyStrictBase64) {
    struct Row {
        std::string text;
        std::optional<std::string> bytes;
    };
    const std::vector<Row> rows = {
        {"", ""},
        {"YQ==", "a"},
        {"YWI=", "ab"},
        {"YWJj", "abc"},
        {"AP8=", std::string("\0\xff", 2)},
        {"YQ", std::nullopt},
        {"YQ=", std::nullopt},
        {"Y===", std::nullopt},
        {"YW=j", std::nullopt},
        {"YW J", std::nullopt},
        {"YWJj\n", std::nullopt},
        {"YQ-_", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        auto decoded = platform::base64::decode(row.text);
        ASSERT_EQ(decoded.has_value(), row.bytes.has_value());
        if (row.bytes) {
            EXPECT_EQ(*decoded, *row.bytes);
            EXPECT_EQ(platform::base64::encode(*decoded), row.text);
        }
    }
}

} // namespace
} // namespace tallyra
