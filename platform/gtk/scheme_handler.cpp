#include "platform/gtk/scheme_handler.hpp"

#include <string>

namespace platform::gtk {

namespace {

void answer_not_found(WebKitURISchemeRequest* request) {
    static constexpr char body[] = "Not found";
    GInputStream* stream = g_memory_input_stream_new_from_data(body, sizeof body - 1, nullptr);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, sizeof body - 1);
    webkit_uri_scheme_response_set_status(response, 404, "Not Found");
    webkit_uri_scheme_response_set_content_type(response, "text/plain");
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

void on_app_request(WebKitURISchemeRequest* request, gpointer assets_pointer) {
    const auto* assets = static_cast<const AssetSource*>(assets_pointer);
    const char* path = webkit_uri_scheme_request_get_path(request);
    auto asset = assets->serve(path ? path : "/");
    if (!asset) {
        answer_not_found(request);
        return;
    }
    auto* bytes = new std::string(std::move(asset->bytes));
    GBytes* data = g_bytes_new_with_free_func(
        bytes->data(), bytes->size(),
        [](gpointer owned) { delete static_cast<std::string*>(owned); }, bytes);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(data)));
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_response_set_content_type(response, asset->mime_type.c_str());
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(data);
}

} // namespace

void register_app_scheme(WebKitWebContext* context, const AssetSource& assets) {
    // Not registered as "local": that breaks module scripts and same-scheme fetch.
    webkit_web_context_register_uri_scheme(context, "app", on_app_request,
                                           const_cast<AssetSource*>(&assets), nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(
        webkit_web_context_get_security_manager(context), "app");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(
        webkit_web_context_get_security_manager(context), "app");
}

} // namespace platform::gtk
