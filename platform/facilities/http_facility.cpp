#include "platform/facilities/http_facility.hpp"

#include "platform/args.hpp"
#include "platform/backend.hpp"
#include "platform/facilities/http_redirect.hpp"
#include "platform/shell.hpp"

#include <atomic>
#include <glib.h>
#include <map>
#include <mutex>

namespace platform {

struct HttpFacility::Exchange {
    std::uint64_t rid = 0;
    HttpRequest request;
    const CommandScope* scope = nullptr;
    std::shared_ptr<std::atomic<bool>> abort = std::make_shared<std::atomic<bool>>(false);
    // The rest is guarded by Resources::mutex.
    bool sent = false;
    std::shared_ptr<Invocation> send_reply;
    std::uint64_t body_rid = 0;
    std::shared_ptr<HttpBody> body;
};

// Requests and bodies by resource id; one counter for both.
struct HttpFacility::Resources {
    std::mutex mutex;
    std::uint64_t next_rid = 1;
    std::map<std::uint64_t, std::shared_ptr<Exchange>> requests;
    std::map<std::uint64_t, std::shared_ptr<HttpBody>> bodies;
};

namespace {

Result<std::uint64_t> read_rid(const nlohmann::json& value) {
    auto number = json_reader::read_i64(value);
    if (!number) {
        return number.error();
    }
    if (*number < 0) {
        return make_error(json_reader::invalid_value(value, "a resource id"));
    }
    return static_cast<std::uint64_t>(*number);
}

std::string invalid_rid(std::uint64_t rid) {
    return "invalid resource id: " + std::to_string(rid);
}

} // namespace

HttpFacility::HttpFacility(HttpOptions options)
    : m_options(std::move(options)), m_resources(std::make_shared<Resources>()),
      m_pool(std::make_unique<WorkerPool>(m_options.workers)) {
    m_settings.ca_file = m_options.ca_file;
    m_settings.resolve = m_options.resolve;
    m_settings.connect_to = m_options.connect_to;
}

HttpFacility::~HttpFacility() {
    std::vector<std::shared_ptr<HttpBody>> bodies;
    {
        std::lock_guard lock(m_resources->mutex);
        for (auto& [rid, exchange] : m_resources->requests) {
            exchange->abort->store(true);
        }
        for (auto& [rid, body] : m_resources->bodies) {
            bodies.push_back(body);
        }
    }
    // Wakes transfers that wait for the page to read.
    for (auto& body : bodies) {
        body->cancel();
    }
    m_pool.reset();
}

void HttpFacility::attach(App& app) {
    m_app = &app;
    m_backend = &app.backend();
    auto file =
        m_options.cookie_file.value_or(std::filesystem::path(g_get_user_data_dir()) /
                                       std::string(app.context().identifier()) / ".cookies");
    m_jar = std::make_unique<CookieJar>(std::move(file));
}

bool HttpFacility::handle(std::string_view command, Invocation& invocation) {
    if (command == "fetch") {
        fetch(invocation);
    } else if (command == "fetch_send") {
        send(invocation);
    } else if (command == "fetch_read_body") {
        read_body(invocation);
    } else if (command == "fetch_cancel") {
        cancel(invocation);
    } else if (command == "fetch_cancel_body") {
        cancel_body(invocation);
    } else {
        return false;
    }
    return true;
}

bool HttpFacility::in_scope(const CommandScope* scope, std::string_view url) const {
    // A grant without a scope admits no URL.
    return scope && m_app->context().access_gate().url_in_scope(*scope, url);
}

void HttpFacility::post_answer(std::shared_ptr<Invocation> invocation,
                               Result<nlohmann::json> result) {
    m_backend->post_to_main([invocation = std::move(invocation), result = std::move(result)] {
        invocation->answer(result);
    });
}

void HttpFacility::fetch(Invocation& invocation) {
    auto request = read_client_config(invocation);
    if (!request) {
        invocation.reject(request.error().message);
        return;
    }
    // Both the text and libcurl's reading of it must be inside the scope, so
    // that no quirk of either parser reaches another host.
    auto normalized = normalize_url(request->url);
    if (!normalized || !in_scope(invocation.scope(), request->url) ||
        !in_scope(invocation.scope(), *normalized)) {
        invocation.reject(url_refusal(request->url));
        return;
    }
    auto exchange = std::make_shared<Exchange>();
    exchange->request = std::move(request).value();
    exchange->request.url = std::move(*normalized);
    exchange->scope = invocation.scope();
    {
        std::lock_guard lock(m_resources->mutex);
        exchange->rid = m_resources->next_rid++;
        m_resources->requests[exchange->rid] = exchange;
    }
    invocation.resolve(exchange->rid);
}

void HttpFacility::send(Invocation& invocation) {
    auto rid = read_arg(invocation, "rid", read_rid);
    if (!rid) {
        invocation.reject(rid.error().message);
        return;
    }
    std::shared_ptr<Exchange> exchange;
    {
        std::lock_guard lock(m_resources->mutex);
        auto found = m_resources->requests.find(*rid);
        if (found != m_resources->requests.end() && !found->second->sent) {
            exchange = found->second;
            exchange->sent = true;
            exchange->send_reply = std::make_shared<Invocation>(std::move(invocation));
        }
    }
    if (!exchange) {
        invocation.reject(invalid_rid(*rid));
        return;
    }
    m_pool->post([this, exchange] { run_exchange(exchange); });
}

void HttpFacility::run_exchange(const std::shared_ptr<Exchange>& exchange) {
    std::shared_ptr<HttpBody> body;
    std::shared_ptr<Invocation> send_reply;
    {
        std::lock_guard lock(m_resources->mutex);
        send_reply = exchange->send_reply;
    }
    TransferHooks hooks;
    hooks.url_allowed = [this, scope = exchange->scope](std::string_view url) {
        return in_scope(scope, url);
    };
    hooks.on_head = [&](HttpResponseHead head) {
        const auto kind = has_no_body(head.status) || exchange->request.method == "HEAD"
                              ? HttpBody::Kind::empty
                              : HttpBody::Kind::streamed;
        std::lock_guard lock(m_resources->mutex);
        const auto body_rid = m_resources->next_rid++;
        // Weak: the table holds the body, the body must not hold the table.
        auto forget = [weak = std::weak_ptr<Resources>(m_resources), body_rid] {
            if (auto resources = weak.lock()) {
                std::lock_guard lock(resources->mutex);
                resources->bodies.erase(body_rid);
            }
        };
        body = std::make_shared<HttpBody>(
            kind, exchange->abort,
            [this](auto invocation, auto result) {
                post_answer(std::move(invocation), std::move(result));
            },
            std::move(forget));
        m_resources->bodies[body_rid] = body;
        exchange->body_rid = body_rid;
        exchange->body = body;
        post_answer(send_reply, head_to_json(head, body_rid));
        return body;
    };
    auto outcome = run_transfer(exchange->request, m_settings, *m_jar, *exchange->abort, hooks);
    if (body) {
        body->finish(std::move(outcome));
    } else {
        post_answer(send_reply,
                    outcome ? make_error(curl_easy_strerror(CURLE_GOT_NOTHING)) : outcome.error());
    }
    std::lock_guard lock(m_resources->mutex);
    if (auto found = m_resources->requests.find(exchange->rid);
        found != m_resources->requests.end() && found->second == exchange) {
        m_resources->requests.erase(found);
    }
}

void HttpFacility::read_body(Invocation& invocation) {
    auto rid = read_arg(invocation, "rid", read_rid);
    if (!rid) {
        invocation.reject(rid.error().message);
        return;
    }
    std::shared_ptr<HttpBody> body;
    {
        std::lock_guard lock(m_resources->mutex);
        if (auto found = m_resources->bodies.find(*rid); found != m_resources->bodies.end()) {
            body = found->second;
        }
    }
    if (!body) {
        invocation.reject(invalid_rid(*rid));
        return;
    }
    body->read(invocation);
}

// Cancelling what has already ended (or never was) is no failure: the page
// cancels a body after a read of it failed, when the body is gone already.
void HttpFacility::cancel(Invocation& invocation) {
    auto rid = read_arg(invocation, "rid", read_rid);
    if (!rid) {
        invocation.reject(rid.error().message);
        return;
    }
    std::shared_ptr<HttpBody> body;
    {
        std::lock_guard lock(m_resources->mutex);
        if (auto found = m_resources->requests.find(*rid); found != m_resources->requests.end()) {
            auto exchange = found->second;
            exchange->abort->store(true);
            body = exchange->body;
            m_resources->bodies.erase(exchange->body_rid);
            m_resources->requests.erase(found);
        }
    }
    if (body) {
        body->cancel();
    }
    invocation.resolve(nullptr);
}

void HttpFacility::cancel_body(Invocation& invocation) {
    auto rid = read_arg(invocation, "rid", read_rid);
    if (!rid) {
        invocation.reject(rid.error().message);
        return;
    }
    std::shared_ptr<HttpBody> body;
    {
        std::lock_guard lock(m_resources->mutex);
        if (auto found = m_resources->bodies.find(*rid); found != m_resources->bodies.end()) {
            body = found->second;
            m_resources->bodies.erase(found);
        }
    }
    if (body) {
        body->cancel();
    }
    invocation.resolve(nullptr);
}

} // namespace platform
