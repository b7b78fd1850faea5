// The least a WebKitGTK program does to show a page: one window with a web view loading
// an empty page from a custom scheme of its own (secure and CORS-enabled, as the
// desktop program registers its scheme), with its own temporary data and cache folders.
// Prints "load-finished" once the page has loaded, then ends. The start-up benchmark
// (startup.bench.js) compares belmora-trial against it.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace {

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GFree {
    void operator()(gpointer memory) const { g_free(memory); }
};

struct BytesUnref {
    void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};

constexpr const char* kScheme = "minimal";
constexpr std::string_view kEmptyPage = "<!DOCTYPE html><html><head><title>minimal</title></head><body></body></html>";

// A folder made for this run and removed with it.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const char* pattern) {
        GError* error = nullptr;
        const std::unique_ptr<gchar, GFree> made(g_dir_make_tmp(pattern, &error));
        if (!made) {
            const std::string message = error->message;
            g_error_free(error);
            throw std::runtime_error("cannot make a temporary folder: " + message);
        }
        path_ = made.get();
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const char* c_str() const { return path_.c_str(); }

private:
    std::filesystem::path path_;
};

void answerRequest(WebKitURISchemeRequest* request, gpointer) {
    const std::unique_ptr<GBytes, BytesUnref> bytes(g_bytes_new_static(kEmptyPage.data(), kEmptyPage.size()));
    const GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
    webkit_uri_scheme_request_finish(request, stream.get(), static_cast<gint64>(kEmptyPage.size()), "text/html");
}

void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer window) {
    if (event != WEBKIT_LOAD_FINISHED) return;
    std::cout << "load-finished" << std::endl;
    gtk_widget_destroy(GTK_WIDGET(window));
}

}  // namespace

int main() try {
    if (!gtk_init_check(nullptr, nullptr)) {
        std::cerr << "minimal_webview: cannot open a display\n";
        return 1;
    }
    const TemporaryFolder data("minimal-webview-data-XXXXXX");
    const TemporaryFolder cache("minimal-webview-cache-XXXXXX");
    const GObjectPtr<WebKitWebsiteDataManager> dataManager(webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
    const GObjectPtr<WebKitWebContext> context(webkit_web_context_new_with_website_data_manager(dataManager.get()));
    webkit_web_context_register_uri_scheme(context.get(), kScheme, answerRequest, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context.get());
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);  // owned by GTK's list of toplevels
    gtk_window_set_default_size(GTK_WINDOW(window), 1100, 760);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    GtkWidget* webView = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(), nullptr));
    g_signal_connect(webView, "load-changed", G_CALLBACK(onLoadChanged), window);
    gtk_container_add(GTK_CONTAINER(window), webView);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(webView), (std::string(kScheme) + "://page/index.html").c_str());
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
} catch (const std::exception& error) {
    std::cerr << "minimal_webview: " << error.what() << '\n';
    return 1;
}
