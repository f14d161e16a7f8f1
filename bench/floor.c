// The floor: a bare GTK 3 + WebKitGTK 4.1 window showing the built page from a
// folder through its own app:// scheme, and a command handler that answers
// every command with null so that the page boots as it does in the program.
// No program built on WebKitGTK can show the page with less.
//   tallyra_floor PAGE_FOLDER
#include <gtk/gtk.h>
#include <string.h>
#include <webkit2/webkit2.h>

static const char* page_folder;

static const char* content_type(const char* path) {
    if (g_str_has_suffix(path, ".js")) {
        return "text/javascript";
    }
    if (g_str_has_suffix(path, ".css")) {
        return "text/css";
    }
    return "text/html";
}

static void serve(WebKitURISchemeRequest* request, gpointer unused) {
    (void)unused;
    const char* path = webkit_uri_scheme_request_get_path(request);
    if (path == NULL || strcmp(path, "") == 0 || strcmp(path, "/") == 0) {
        path = "/index.html";
    }
    gchar* file = g_build_filename(page_folder, path, NULL);
    gchar* contents = NULL;
    gsize length = 0;
    GError* error = NULL;
    if (strstr(path, "..") != NULL || !g_file_get_contents(file, &contents, &length, &error)) {
        if (error == NULL) {
            error = g_error_new_literal(G_FILE_ERROR, G_FILE_ERROR_NOENT, "not found");
        }
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
    } else {
        GInputStream* stream = g_memory_input_stream_new_from_data(contents, length, g_free);
        webkit_uri_scheme_request_finish(request, stream, (gint64)length, content_type(path));
        g_object_unref(stream);
    }
    g_free(file);
}

static gboolean answer_null(WebKitUserContentManager* manager, JSCValue* message,
                            WebKitScriptMessageReply* reply, gpointer unused) {
    (void)manager;
    (void)unused;
    JSCValue* null = jsc_value_new_null(jsc_value_get_context(message));
    webkit_script_message_reply_return_value(reply, null);
    g_object_unref(null);
    return TRUE;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        g_printerr("usage: %s PAGE_FOLDER\n", argv[0]);
        return 2;
    }
    page_folder = argv[1];
    gtk_init(&argc, &argv);

    // Local storage and caches where the program keeps its own, in the sealed HOME.
    gchar* data = g_build_filename(g_get_user_data_dir(), "tallyra-floor", NULL);
    gchar* cache = g_build_filename(g_get_user_cache_dir(), "tallyra-floor", NULL);
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", data, "base-cache-directory", cache, NULL);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
    webkit_web_context_register_uri_scheme(context, "app", serve, NULL, NULL);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "ipc", NULL);
    g_signal_connect(content, "script-message-with-reply-received::ipc", G_CALLBACK(answer_null),
                     NULL);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Floor");
    gtk_window_set_default_size(GTK_WINDOW(window), 400, 600);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                              "user-content-manager", content, NULL));
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "app://localhost/index.html");
    gtk_widget_show_all(window);
    gtk_main();

    g_object_unref(content);
    g_object_unref(context);
    g_object_unref(manager);
    g_free(cache);
    g_free(data);
    return 0;
}
