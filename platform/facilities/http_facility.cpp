#include "platform/facilities/http_facility.hpp"

#include "platform/args.hpp"
#include "platform/backend.hpp"
#include "platform/facilities/http_redirect.hpp"
#include "platform/shell.hpp"

#include <glib.h>
#include <map>
#include <mutex>

namespace platform {

struct HttpFacility::Exchange {
    std::uint64_t rid = 0;
    std::string window; // the label of the page's window
    HttpRequest request;
    const CommandScope* scope = nullptr;
    // The rest is guarded by Resources::mutex.
    bool sent = false;
    std::shared_ptr<Invocation> send_reply;
    std::uint64_t body_rid = 0;
    std::shared_ptr<HttpBody> body;
};

// Requests and bodies by resource id; one counter for both.
struct HttpFacility::Resources {
    struct Body {
        std::shared_ptr<HttpBody> body;
        std::string window;
    };
    mutable std::mutex mutex;
    std::uint64_t next_rid = 1;
    std::map<std::uint64_t, std::shared_ptr<Exchange>> requests;
    std::map<std::uint64_t, Body> bodies;
};

namespace {

// How long another instance that holds the cookie folder locked may hold up
// the end of the run.
constexpr std::chrono::milliseconds exit_save_limit{2000};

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
      m_loop(std::make_unique<CurlLoop>()) {
    m_settings.ca_file = m_options.ca_file;
    m_settings.resolve = m_options.resolve;
    m_settings.connect_to = m_options.connect_to;
    m_settings.connect_timeout = m_options.connect_timeout;
    m_settings.idle_timeout = m_options.idle_timeout;
}

HttpFacility::~HttpFacility() {
    std::vector<std::shared_ptr<HttpBody>> bodies;
    {
        std::lock_guard lock(m_resources->mutex);
        for (auto& [rid, entry] : m_resources->bodies) {
            bodies.push_back(entry.body);
        }
        m_resources->bodies.clear();
        m_resources->requests.clear();
    }
    // Fails the reads that wait.
    for (auto& body : bodies) {
        body->cancel();
    }
    m_loop->stop();
    // The loop's thread is gone: what it ran is this thread's to end now.
    auto running = std::move(m_running);
    for (auto& [rid, transfer] : running) {
        transfer->stop();
    }
    running.clear();
    m_loop.reset();
}

void HttpFacility::before_exit() {
    if (m_jar) {
        m_jar->finish_saving(exit_save_limit);
    }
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

std::size_t HttpFacility::open_resources() const {
    std::lock_guard lock(m_resources->mutex);
    return m_resources->requests.size() + m_resources->bodies.size();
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
    exchange->window = invocation.window_label();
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
    auto transfer = std::make_shared<HttpTransfer>(exchange->request, m_settings, *m_jar, *m_loop,
                                                   hooks_for(exchange));
    m_loop->post([this, rid = exchange->rid, transfer] {
        m_running[rid] = transfer;
        transfer->start();
    });
}

TransferHooks HttpFacility::hooks_for(const std::shared_ptr<Exchange>& exchange) {
    TransferHooks hooks;
    hooks.url_allowed = [this, scope = exchange->scope](std::string_view url) {
        return in_scope(scope, url);
    };
    hooks.on_head = [this, exchange](HttpResponseHead head) -> std::shared_ptr<HttpBody> {
        const auto kind = has_no_body(head.status) || exchange->request.method == "HEAD"
                              ? HttpBody::Kind::empty
                              : HttpBody::Kind::streamed;
        std::shared_ptr<Invocation> reply;
        std::uint64_t body_rid = 0;
        {
            std::lock_guard lock(m_resources->mutex);
            auto found = m_resources->requests.find(exchange->rid);
            if (found == m_resources->requests.end() || found->second != exchange) {
                return nullptr; // cancelled meanwhile
            }
            body_rid = m_resources->next_rid++;
            exchange->body_rid = body_rid;
            exchange->body = make_body(*exchange, kind, body_rid);
            // A body that the page never reads is not kept for it.
            if (kind == HttpBody::Kind::streamed) {
                m_resources->bodies[body_rid] = {exchange->body, exchange->window};
            }
            reply = exchange->send_reply;
        }
        post_answer(std::move(reply), head_to_json(head, body_rid));
        return exchange->body;
    };
    hooks.on_end = [this, exchange](Result<void> outcome) {
        std::shared_ptr<HttpBody> body;
        std::shared_ptr<Invocation> reply;
        {
            std::lock_guard lock(m_resources->mutex);
            body = exchange->body;
            reply = exchange->send_reply;
            if (auto found = m_resources->requests.find(exchange->rid);
                found != m_resources->requests.end() && found->second == exchange) {
                m_resources->requests.erase(found);
            }
        }
        if (body) {
            body->finish(std::move(outcome));
        } else {
            post_answer(std::move(reply), outcome
                                              ? make_error(curl_easy_strerror(CURLE_GOT_NOTHING))
                                              : outcome.error());
        }
        // Later: the transfer is still in the call that ended it.
        m_loop->post([this, rid = exchange->rid] { m_running.erase(rid); });
    };
    return hooks;
}

std::shared_ptr<HttpBody> HttpFacility::make_body(const Exchange& exchange, HttpBody::Kind kind,
                                                  std::uint64_t body_rid) {
    // Weak: the table holds the body, the body must not hold the table.
    auto forget = [weak = std::weak_ptr<Resources>(m_resources), body_rid] {
        if (auto resources = weak.lock()) {
            std::lock_guard lock(resources->mutex);
            resources->bodies.erase(body_rid);
        }
    };
    HttpBody::Writer writer{
        [this, rid = exchange.rid] { on_transfer(rid, &HttpTransfer::resume); },
        [this, rid = exchange.rid] { on_transfer(rid, &HttpTransfer::stop); },
    };
    return std::make_shared<HttpBody>(
        kind,
        [this](auto invocation, auto result) {
            post_answer(std::move(invocation), std::move(result));
        },
        std::move(writer), std::move(forget));
}

void HttpFacility::on_transfer(std::uint64_t rid, void (HttpTransfer::*action)()) {
    m_loop->post([this, rid, action] {
        if (auto found = m_running.find(rid); found != m_running.end()) {
            (found->second.get()->*action)();
        }
    });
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
            body = found->second.body;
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
    bool found_request = false;
    {
        std::lock_guard lock(m_resources->mutex);
        if (auto found = m_resources->requests.find(*rid); found != m_resources->requests.end()) {
            found_request = true;
            body = found->second->body;
            m_resources->bodies.erase(found->second->body_rid);
            m_resources->requests.erase(found);
        }
    }
    if (body) {
        body->cancel();
    }
    if (found_request) {
        on_transfer(*rid, &HttpTransfer::stop);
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
            body = found->second.body;
            m_resources->bodies.erase(found);
        }
    }
    if (body) {
        body->cancel();
    }
    invocation.resolve(nullptr);
}

void HttpFacility::page_gone(std::string_view label) {
    std::vector<std::shared_ptr<HttpBody>> bodies;
    std::vector<std::uint64_t> requests;
    {
        std::lock_guard lock(m_resources->mutex);
        auto& table = *m_resources;
        for (auto it = table.requests.begin(); it != table.requests.end();) {
            if (it->second->window != label) {
                ++it;
                continue;
            }
            requests.push_back(it->first);
            table.bodies.erase(it->second->body_rid);
            if (it->second->body) {
                bodies.push_back(it->second->body);
            }
            it = table.requests.erase(it);
        }
        for (auto it = table.bodies.begin(); it != table.bodies.end();) {
            if (it->second.window != label) {
                ++it;
                continue;
            }
            bodies.push_back(it->second.body);
            it = table.bodies.erase(it);
        }
    }
    for (auto& body : bodies) {
        body->cancel();
    }
    for (auto rid : requests) {
        on_transfer(rid, &HttpTransfer::stop);
    }
}

} // namespace platform
