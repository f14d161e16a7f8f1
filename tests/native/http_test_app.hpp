/*
 * Builds an application whose only facility is HTTP and drives it as the page would. make_http_app
 * builds the app and finds its headless backend; invoke waits for a command's reply, while start
 * returns an Answer that stays empty until drain or settle runs the main loop. A request goes
 * through fetch, which yields its rid, then fetch_send for the head and repeated fetch_read_body
 * calls for the body, which read_all joins. header searches a returned head's name and value
 * pairs.
 */
#pragma once
// The application with nothing but the HTTP facility, on the real context, and
// the page's side of the facility's commands.

#include "context/app_context.hpp"
#include "platform/facilities/base64.hpp"
#include "platform/facilities/http_facility.hpp"
#include "platform/headless/headless_backend.hpp"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <strings.h>
#include <thread>

namespace tallyra::testing {

struct HttpApp {
    using json = nlohmann::json;
    using Answer = std::shared_ptr<std::optional<platform::Result<json>>>;

    std::unique_ptr<platform::App> app;
    // Set by make_http_app from the built app; null before that.
    platform::headless::HeadlessBackend* backend = nullptr;

    platform::Result<json> invoke(const std::string& command, json args) {
        return backend->invoke(*app, "main",
                               {{"cmd", "plugin:http|" + command}, {"args", std::move(args)}});
    }

    // Invokes without waiting: the answer lands in the result once the main
    // loop has run (see `drain`).
    Answer start(const std::string& command, json args) {
        // The callback holds its own copy of this pointer, so the slot outlives start and the
        // caller sees the reply once the loop delivers it.
        auto answer = std::make_shared<std::optional<platform::Result<json>>>();
        json message = {{"cmd", "plugin:http|" + command}, {"args", std::move(args)}};
        app->handle_page_message(
            "main", true, message.dump(),
            [answer](platform::Result<json> result) { *answer = std::move(result); });
        return answer;
    }
    void drain() { backend->drain(*app); }

    // Runs the main loop until `condition` holds (a few seconds at most).
    bool settle(const std::function<bool()>& condition) {
        // At most 200 rounds of drain, check, then 25 ms sleep, so about five seconds plus drain
        // time. A condition already true returns after a single drain.
        for (int tries = 0; tries < 200; ++tries) {
            drain();
            if (condition()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return false;
    }

    static json config(const std::string& method, const std::string& url,
                       json headers = json::array(), json data = nullptr) {
        return {{"clientConfig",
                 {{"method", method},
                  {"url", url},
                  {"headers", std::move(headers)},
                  {"data", std::move(data)}}}};
    }

    platform::Result<json> fetch(const std::string& method, const std::string& url,
                                 json headers = json::array(), json data = nullptr) {
        return invoke("fetch", config(method, url, std::move(headers), std::move(data)));
    }

    // fetch then fetch_send: the response head.
    platform::Result<json> send(const std::string& method, const std::string& url,
                                json headers = json::array(), json data = nullptr) {
        auto rid = fetch(method, url, std::move(headers), std::move(data));
        // A failed fetch is returned as it is, and fetch_send is never sent.
        if (!rid) {
            return rid;
        }
        return invoke("fetch_send", {{"rid", *rid}});
    }

    // fetch, then fetch_send without waiting for the head.
    Answer start_send(const std::string& method, const std::string& url) {
        auto rid = fetch(method, url);
        EXPECT_TRUE(rid) << rid.error().message;
        // The failure is already recorded by EXPECT_TRUE; rid 0 still gives the caller an Answer
        // to hold.
        return start("fetch_send", {{"rid", rid ? *rid : json(0)}});
    }

    // Reads until done; the pieces' count goes to `pieces`.
    platform::Result<std::string> read_all(const json& body_rid, int* pieces = nullptr) {
        std::string body;
        for (;;) {
            auto piece = invoke("fetch_read_body", {{"rid", body_rid}});
            // Any failing piece drops the bytes gathered so far and returns only its error.
            if (!piece) {
                return piece.error();
            }
            // Each piece's data is base64 text, and its decoded bytes are appended in arrival
            // order.
            body += platform::base64::decode((*piece)["data"].get<std::string>()).value();
            if (pieces) {
                ++*pieces;
            }
            // The done piece's own data has already been appended, so the last piece may still
            // carry bytes.
            if ((*piece)["done"].get<bool>()) {
                return body;
            }
        }
    }

    platform::HttpFacility& facility() {
        return dynamic_cast<platform::HttpFacility&>(*app->facility("http"));
    }
};

inline HttpApp make_http_app(platform::HttpOptions options) {
    auto context = context::build_app_context();
    EXPECT_TRUE(context.has_value());
    platform::AppBuilder builder;
    builder.register_facility(std::make_unique<platform::HttpFacility>(std::move(options)));
    auto built = builder.build(std::move(context).value());
    EXPECT_TRUE(built.has_value());
    // backend is filled after the app is moved into the struct, because backend_of needs the built
    // app.
    HttpApp test{std::move(built).value(), nullptr};
    test.backend = &platform::headless::backend_of(*test.app);
    return test;
}

// The value of header `name` in a response head, or "<absent>".
inline std::string header(const nlohmann::json& head, const std::string& name) {
    for (const auto& pair : head["headers"]) {
        // Names match regardless of case, e.g. "X-Euro" against "x-euro", and the first matching
        // pair wins when a header repeats.
        if (strcasecmp(pair[0].get<std::string>().c_str(), name.c_str()) == 0) {
            return pair[1].get<std::string>();
        }
    }
    return "<absent>";
}

} // namespace tallyra::testing
