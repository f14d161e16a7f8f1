#include "platform/gtk/scheme_handler.hpp"

#include "platform/glib_ptr.hpp"

#include <string>

namespace platform::gtk {

namespace {

void answer_not_found(WebKitURISchemeRequest* request) {
    static constexpr char body[] = "Not found";
    const GObjectPtr<GInputStream> stream(
        g_memory_input_stream_new_from_data(body, sizeof body - 1, nullptr));
    const GObjectPtr<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(stream.get(), sizeof body - 1));
    webkit_uri_scheme_response_set_status(response.get(), 404, "Not Found");
    webkit_uri_scheme_response_set_content_type(response.get(), "text/plain");
    webkit_uri_scheme_request_finish_with_response(request, response.get());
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
    const GBytesPtr data(g_bytes_new_with_free_func(
        bytes->data(), bytes->size(),
        [](gpointer owned) { delete static_cast<std::string*>(owned); }, bytes));
    const GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(data.get()));
    const GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(
        stream.get(), static_cast<gint64>(g_bytes_get_size(data.get()))));
    webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
    webkit_uri_scheme_response_set_content_type(response.get(), asset->mime_type.c_str());
    webkit_uri_scheme_request_finish_with_response(request, response.get());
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
