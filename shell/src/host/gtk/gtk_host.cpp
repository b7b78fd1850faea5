// The Linux host: a GTK window holding a WebKitGTK web view whose application scheme
// is answered from the asset table. When started by WebKitWebDriver (which sets
// WEBKIT_INSPECTOR_SERVER), the same window and view are handed to the driver's session.
#include "host/host.h"

#include "glib_ownership.h"
#include "host/gtk/activation.h"
#include "host/gtk/backup_channel.h"
#include "host/gtk/close_request.h"
#include "host/gtk/export_download.h"
#include "host/gtk/pdf_printing.h"
#include "host/gtk/pdf_saving.h"
#include "host/gtk/zoom_control.h"
#include "viewing/page_recovery.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <array>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

extern const std::uint8_t kWindowIconPng[];
extern const std::size_t kWindowIconPngSize;

namespace belmora::host {
namespace {

using ApplicationInfoPtr = Owned<WebKitApplicationInfo, webkit_application_info_unref>;
using UserScriptPtr = Owned<WebKitUserScript, webkit_user_script_unref>;

// A handler of a Unix signal on the main loop, removed with the handle.
class SignalSource {
public:
    SignalSource(int signalNumber, GSourceFunc handler, gpointer data)
        : id_(g_unix_signal_add(signalNumber, handler, data)) {}
    ~SignalSource() { g_source_remove(id_); }
    SignalSource(const SignalSource&) = delete;
    SignalSource& operator=(const SignalSource&) = delete;

private:
    guint id_;
};

// A source of the main loop, removed with the handle unless it has run (it sets `id` to 0).
struct PendingSource {
    guint id = 0;
    PendingSource() = default;
    ~PendingSource() {
        if (id != 0) g_source_remove(id);
    }
    PendingSource(const PendingSource&) = delete;
    PendingSource& operator=(const PendingSource&) = delete;
};

// For tests and benchmarks: BELMORA_REPORT_LOAD_FINISHED makes the program print
// "load-finished" once the first page has loaded, and with the value "exit" also end.
enum class LoadFinishedReport { none, print, printAndExit };

struct HostState {
    const Config& config;
    const serving::RequestHandler& handler;
    GtkWidget* window = nullptr;       // owned by GTK's list of toplevels
    WebKitWebView* webView = nullptr;  // owned by the window
    int exitStatus = 0;
    std::string printFileUri{};  // non-empty: window.print() writes this PDF without a dialog
    gtk::PdfPrinter printer{};
    std::optional<gtk::PdfSaving> pdfSaving{};  // the report pages' PDF files
    LoadFinishedReport loadFinishedReport = LoadFinishedReport::none;
    bool loadFinishedReported = false;
    std::optional<gtk::CloseRequest> closing{};     // the user's request to close the window
    std::optional<gtk::ExportDownloads> exports{};  // the data page's export file
    std::optional<gtk::ZoomControl> zoom{};         // the page zoom the user chose
    std::optional<gtk::BackupChannel> backups{};    // the store's backups in the profile
    viewing::PageRecovery recovery{};               // whether the page is shown again after its process ended
    PendingSource pageEnded{};  // the handling of the page's process ended, once its signal has returned
    bool pageEndedOutOfMemory = false;
    GObjectPtr<WebKitWebContext> context{};  // kept until the host returns
    // Declared last, so released first: they call into this state.
    std::optional<SignalSource> closeOnTerm{};
    std::optional<SignalSource> closeOnInterrupt{};
    std::optional<gtk::ActivationListener> activation{};  // a later start on the same profile asks here
};

// WebKitWebDriver starts the program with this variable set; only then may a driver
// session control the web view.
bool automationRequested() {
    const char* value = std::getenv("WEBKIT_INSPECTOR_SERVER");
    return value != nullptr && *value != '\0';
}

LoadFinishedReport loadFinishedReportRequested() {
    const char* value = std::getenv("BELMORA_REPORT_LOAD_FINISHED");
    if (value == nullptr) return LoadFinishedReport::none;
    return std::string_view(value) == "exit" ? LoadFinishedReport::printAndExit : LoadFinishedReport::print;
}

// For tests, and only under WebDriver automation (the caller checks): the file named by
// the variable (BELMORA_PRINT_TO_FILE: the PDF that window.print() writes without a
// dialog; BELMORA_EXPORT_TO_FILE: where the data export is saved without a dialog) as a
// file:// URI; empty when unset or unusable. The path comes from the process environment
// alone: nothing a page can reach chooses it.
std::string testFileUri(const char* variable) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0') return {};
    std::error_code pathError;
    const std::filesystem::path file = std::filesystem::absolute(value, pathError);
    ErrorHolder error;
    const GCharPtr uri(pathError ? nullptr : g_filename_to_uri(file.c_str(), nullptr, error.out()));
    if (!uri) {
        std::cerr << "belmora-trial: " << variable << " is ignored, " << value
                  << " is not a usable file name: " << (pathError ? pathError.message() : error.message()) << '\n';
        return {};
    }
    return uri.get();
}

// For tests, and only under WebDriver automation (the caller checks): the folder named by
// the variable (BELMORA_SAVE_PDF_TO: where the report PDFs are saved without a dialog) as
// an absolute path; empty when unset. Whether it takes files is found when a save begins.
std::string testFolder(const char* variable) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0') return {};
    std::error_code pathError;
    const std::filesystem::path folder = std::filesystem::absolute(value, pathError);
    if (pathError) {
        std::cerr << "belmora-trial: " << variable << " is ignored, " << value
                  << " is not a usable folder name: " << pathError.message() << '\n';
        return {};
    }
    return folder.lexically_normal().string();
}

// The pages' files, and the backups' files that the data page's worker reads.
void answerSchemeRequest(WebKitURISchemeRequest* request, gpointer userData) {
    auto& state = *static_cast<HostState*>(userData);
    const std::string_view path = webkit_uri_scheme_request_get_path(request);
    constexpr std::string_view backupFiles = "/backup-files/";
    if (path.starts_with(backupFiles) && state.backups) {
        // The name as the page wrote it; one whose escapes do not decode (or hold a NUL) is
        // taken as it stands, and no backup is named so.
        const std::string escaped(path.substr(backupFiles.size()));
        const GCharPtr name(g_uri_unescape_string(escaped.c_str(), nullptr));
        state.backups->serveFile(request, name ? name.get() : escaped);
        return;
    }
    const serving::Response response = state.handler.handle(path);
    GBytesPtr bytes(g_bytes_new(response.body.data(), response.body.size()));
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
    GObjectPtr<WebKitURISchemeResponse> reply(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(response.body.size())));
    webkit_uri_scheme_response_set_status(reply.get(), static_cast<guint>(response.status), nullptr);
    webkit_uri_scheme_response_set_content_type(reply.get(), response.contentType.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : response.headers) {
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(reply.get(), headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, reply.get());
}

void onWindowDestroyed(GtkWidget*, gpointer userData) {
    auto& state = *static_cast<HostState*>(userData);
    state.window = nullptr;
    state.webView = nullptr;
    gtk_main_quit();
}

gboolean closeDialogOnSignal(gpointer dialog) {
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CLOSE);
    return G_SOURCE_CONTINUE;
}

// A modal error message titled with the program's name; returns once it is closed, by
// the user or by SIGTERM/SIGINT.
void showErrorDialog(GtkWidget* parent, const std::string& message, const std::string& detail = {}) {
    // Owned by GTK's list of toplevels until destroyed below.
    GtkWidget* dialog = gtk_message_dialog_new(parent ? GTK_WINDOW(parent) : nullptr, GTK_DIALOG_MODAL,
                                               GTK_MESSAGE_ERROR, GTK_BUTTONS_NONE, "%s", message.c_str());
    gtk_dialog_add_button(GTK_DIALOG(dialog), "閉じる", GTK_RESPONSE_CLOSE);
    gtk_window_set_title(GTK_WINDOW(dialog), std::string(kWindowTitle).c_str());
    if (!detail.empty()) gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", detail.c_str());
    {
        const SignalSource term(SIGTERM, closeDialogOnSignal, dialog);
        const SignalSource interrupt(SIGINT, closeDialogOnSignal, dialog);
        gtk_dialog_run(GTK_DIALOG(dialog));
    }
    gtk_widget_destroy(dialog);
}

// The web process that showed the page has ended (a crash of the engine, or its memory
// used up). What the page held for saving is in the store, which another process keeps:
// the window shows the page again, and the savings under way end failed for what they were
// writing (the PDF pages say which report once shown again). A page whose process ends
// again right away ends the program with a message. The view is not touched during its
// own signal, which WebKit goes on handling afterwards: all this runs once it has returned.
gboolean recoverFromPageEnd(gpointer userData) {
    auto& state = *static_cast<HostState*>(userData);
    state.pageEnded.id = 0;
    const bool outOfMemory = std::exchange(state.pageEndedOutOfMemory, false);
    state.printer.pageGone();
    if (state.pdfSaving) state.pdfSaving->pageGone();
    if (state.backups) state.backups->pageGone();
    if (state.closing) state.closing->pageGone();  // a close under way goes on without the page
    if (!state.window || (state.closing && state.closing->closed())) return G_SOURCE_REMOVE;
    if (state.recovery.processEnded(std::chrono::steady_clock::now()) == viewing::PageRecovery::Action::reload) {
        std::cerr << "belmora-trial: showing the page again\n";
        webkit_web_view_reload(state.webView);
        return G_SOURCE_REMOVE;
    }
    const viewing::EndMessage message = viewing::pageEndedMessage(outOfMemory);
    std::cerr << "belmora-trial: running the application failed: the web process of the page ended again within "
              << viewing::PageRecovery::kLoopWindow.count() << " s\n";
    state.exitStatus = 1;
    showErrorDialog(state.window, message.heading, message.detail);
    if (state.window) gtk_widget_destroy(state.window);
    return G_SOURCE_REMOVE;
}

void onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer userData) {
    auto& state = *static_cast<HostState*>(userData);
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
    const bool outOfMemory = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT;
    std::cerr << "belmora-trial: the web process of the page ended (" << (outOfMemory ? "out of memory" : "crashed")
              << ")\n";
    state.pageEndedOutOfMemory = state.pageEndedOutOfMemory || outOfMemory;
    if (state.pageEnded.id == 0) state.pageEnded.id = g_idle_add(recoverFromPageEnd, &state);
}

void setWindowIcon(GtkWindow* window) {
    GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
    if (!loader) return;
    ErrorHolder error;
    if (gdk_pixbuf_loader_write(loader.get(), kWindowIconPng, kWindowIconPngSize, error.out()) &&
        gdk_pixbuf_loader_close(loader.get(), error.out())) {
        gtk_window_set_icon(window, gdk_pixbuf_loader_get_pixbuf(loader.get()));
    } else {
        std::cerr << "belmora-trial: the window icon could not be read: " << error.message() << '\n';
    }
}

// The title bar's close button and the window manager: the page gets ready first.
gboolean onDeleteEvent(GtkWidget*, GdkEvent*, gpointer userData) {
    auto& state = *static_cast<HostState*>(userData);
    if (!state.webView) return FALSE;
    state.closing->begin(state.webView);
    return TRUE;
}

// SIGTERM and SIGINT (a session logging out, Ctrl+C in a terminal) close the window
// as the user would, so the program ends normally; the same signal again while the page
// is still answering closes it at once.
gboolean closeWindowOnSignal(gpointer userData) {
    auto& state = *static_cast<HostState*>(userData);
    if (!state.window) return G_SOURCE_CONTINUE;
    if (!state.webView || !state.closing->begin(state.webView)) state.closing->closeNow();
    return G_SOURCE_CONTINUE;
}

// "1.2.3" as its three numbers; missing or unreadable parts count as 0.
std::array<guint64, 3> versionNumbers(std::string_view version) {
    std::array<guint64, 3> numbers{};
    for (guint64& number : numbers) {
        const auto [end, error] = std::from_chars(version.data(), version.data() + version.size(), number);
        if (error != std::errc{}) number = 0;
        const auto dot = version.find('.', static_cast<std::size_t>(end - version.data()));
        if (dot == std::string_view::npos) break;
        version.remove_prefix(dot + 1);
    }
    return numbers;
}

// The driver asks for a browsing context: the program has exactly one, its own view.
WebKitWebView* provideWebViewToSession(WebKitAutomationSession*, gpointer userData) {
    return static_cast<HostState*>(userData)->webView;
}

void onAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session, gpointer userData) {
    auto& state = *static_cast<HostState*>(userData);
    ApplicationInfoPtr info(webkit_application_info_new());
    webkit_application_info_set_name(info.get(), state.config.productName.c_str());
    const auto [major, minor, micro] = versionNumbers(state.config.version);
    webkit_application_info_set_version(info.get(), major, minor, micro);
    webkit_automation_session_set_application_info(session, info.get());
    g_signal_connect(session, "create-web-view", G_CALLBACK(provideWebViewToSession), &state);
}

void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer userData) {
    auto& state = *static_cast<HostState*>(userData);
    if (event != WEBKIT_LOAD_FINISHED || state.loadFinishedReported) return;
    state.loadFinishedReported = true;
    std::cout << "load-finished" << std::endl;
    if (state.loadFinishedReport == LoadFinishedReport::printAndExit && state.window) gtk_widget_destroy(state.window);
}

// Prints the view's page to the BELMORA_PRINT_TO_FILE file: an A4 portrait PDF, no dialog.
void printToFile(HostState& state) {
    state.printer.print(state.webView, state.printFileUri, [&state](const std::string& failure) {
        if (!failure.empty())
            std::cerr << "belmora-trial: printing to " << state.printFileUri << " failed: " << failure << '\n';
    });
}

void onPrintRequested(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer userData) {
    auto& state = *static_cast<HostState*>(userData);
    if (state.webView) printToFile(state);
}

// A view controlled by automation ignores window.print() (WebKit emits no "print"
// signal for it), so in the test modes the page's window.print() is replaced by a message
// to the program on `channel`, which `handler` answers. The message carries nothing: what
// the program does comes from the environment alone.
void routeWindowPrint(WebKitUserContentManager* contentManager, HostState& state, const std::string& channel,
                      GCallback handler) {
    webkit_user_content_manager_register_script_message_handler(contentManager, channel.c_str());
    g_signal_connect(contentManager, ("script-message-received::" + channel).c_str(), handler, &state);
    const std::string source =
        "window.print = function print() { window.webkit.messageHandlers." + channel + ".postMessage(null); };";
    const UserScriptPtr script(webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(contentManager, script.get());
}

// For tests of the pages' content security, only under WebDriver automation (the caller
// checks) and with BELMORA_RECORD_POLICY_VIOLATIONS set: every document records its policy
// violations in window.__policyViolations, from before its own first script. User
// scripts are not subject to the page's policy, so nothing the policy blocks is missed.
void recordPolicyViolations(WebKitUserContentManager* contentManager) {
    const UserScriptPtr script(webkit_user_script_new(
        "window.__policyViolations = [];"
        "document.addEventListener('securitypolicyviolation', (event) => window.__policyViolations.push("
        "{ directive: event.effectiveDirective, blockedURI: event.blockedURI, sample: event.sample }));",
        WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(contentManager, script.get());
}

// The window shows the application's own pages only: a navigation elsewhere (a script's
// location change, a link or file dropped onto the window) and every new window are
// refused, as the window has no address bar and no way back. A file a page makes (a
// Blob address of the application) is saved as a download, never shown.
gboolean decideNavigation(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        WebKitURIResponse* response =
            webkit_response_policy_decision_get_response(WEBKIT_RESPONSE_POLICY_DECISION(decision));
        const char* uri = webkit_uri_response_get_uri(response);
        if (uri == nullptr || !isApplicationBlobAddress(uri)) return FALSE;
        webkit_policy_decision_download(decision);
        return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri != nullptr && (isApplicationAddress(uri) || isApplicationBlobAddress(uri))) return FALSE;
    std::cerr << "belmora-trial: refused to leave the application for " << (uri ? uri : "(no address)") << '\n';
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// The driver's session delete closes the view; the program then ends as when the user
// closes the window.
void onWebViewClosed(WebKitWebView*, gpointer userData) {
    auto& state = *static_cast<HostState*>(userData);
    if (state.window) gtk_widget_destroy(state.window);
}

GObjectPtr<WebKitWebContext> createWebContext(HostState& state) {
    GObjectPtr<WebKitWebsiteDataManager> dataManager(
        webkit_website_data_manager_new("base-data-directory", state.config.dataDirectory.c_str(),
                                        "base-cache-directory", state.config.cacheDirectory.c_str(), nullptr));
    GObjectPtr<WebKitWebContext> context(webkit_web_context_new_with_website_data_manager(dataManager.get()));
    const std::string scheme(kAppScheme);
    webkit_web_context_register_uri_scheme(context.get(), scheme.c_str(), answerSchemeRequest, &state, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context.get());
    // Secure and CORS-enabled: otherwise newer WebKitGTK hands top-level navigations of a
    // custom scheme to the network, and storage and same-origin requests are refused.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
    return context;
}

// The program name, and with it the windows' class (WM_CLASS on X11, the app id on
// Wayland), is the application identifier, which also names the desktop entry: menus and
// task bars then group the windows under the entry. GTK derives the class from the name
// with a capital first letter when it starts, so the class is set again afterwards.
bool initGtk() {
    const std::string identifier(kApplicationIdentifier);
    g_set_prgname(identifier.c_str());
    if (!gtk_init_check(nullptr, nullptr)) return false;
    gdk_set_program_class(identifier.c_str());
    g_set_application_name(std::string(kProductName).c_str());
    return true;
}

// The page's window.print(): the print dialog, as WebKit would show it, with the page laid
// out at 100 % from the dialog until the print has finished (or the dialog was cancelled).
gboolean printWithDialog(WebKitWebView*, WebKitPrintOperation* operation, gpointer userData) {
    auto& state = *static_cast<HostState*>(userData);
    if (!state.window) return FALSE;
    state.printer.track(operation);
    if (webkit_print_operation_run_dialog(operation, GTK_WINDOW(state.window)) !=
        WEBKIT_PRINT_OPERATION_RESPONSE_PRINT) {
        state.printer.forget(operation);
    }
    return TRUE;
}

// BELMORA_PRINT_DIALOG: the print dialog of window.print() for a view controlled by
// automation, with the same handling as the page's own window.print().
void onPrintDialogRequested(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer userData) {
    auto& state = *static_cast<HostState*>(userData);
    if (!state.webView) return;
    const GObjectPtr<WebKitPrintOperation> operation(webkit_print_operation_new(state.webView));
    printWithDialog(state.webView, operation.get(), &state);
}

// The window with its close handling: the close button, the window manager, SIGTERM and
// SIGINT all let the page get ready first.
void createWindow(HostState& state) {
    state.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(state.window);
    gtk_widget_set_name(state.window, state.config.windowLabel.c_str());
    gtk_window_set_role(window, state.config.windowLabel.c_str());
    gtk_window_set_title(window, state.config.windowTitle.c_str());
    gtk_window_set_default_size(window, state.config.windowWidth, state.config.windowHeight);
    setWindowIcon(window);
    g_signal_connect(state.window, "destroy", G_CALLBACK(onWindowDestroyed), &state);
    // A backup being written when the window closes is waited for within the close
    // bound, else abandoned, leaving none of its files.
    state.closing.emplace(
        [&state] {
            if (state.window) gtk_widget_destroy(state.window);
        },
        gtk::CloseRequest::Writes{
            [&state](std::function<void()> done) {
                if (state.backups) state.backups->whenIdle(std::move(done));
                else done();
            },
            [&state] {
                if (state.backups) state.backups->abandon();
            },
        });
    g_signal_connect(state.window, "delete-event", G_CALLBACK(onDeleteEvent), &state);
    state.closeOnTerm.emplace(SIGTERM, closeWindowOnSignal, &state);
    state.closeOnInterrupt.emplace(SIGINT, closeWindowOnSignal, &state);
}

// The web view in the window, on a context of its own. Whether a driver session may
// control the view is fixed when the view is made.
void createWebView(HostState& state) {
    state.context = createWebContext(state);
    state.exports.emplace(GTK_WINDOW(state.window));
    state.exports->attach(state.context.get());
    const GObjectPtr<WebKitUserContentManager> contentManager(webkit_user_content_manager_new());
    GtkWidget* webView = GTK_WIDGET(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", state.context.get(), "user-content-manager", contentManager.get(),
        "is-controlled-by-automation", automationRequested() ? TRUE : FALSE, nullptr));
    state.webView = WEBKIT_WEB_VIEW(webView);
    // A page kept in the page cache is frozen with its store transactions open: a page left
    // while it still read the store (an export, a backup) held up every write of the pages
    // after it. Each page starts from nothing and reads its data anyway.
    webkit_settings_set_enable_page_cache(webkit_web_view_get_settings(state.webView), FALSE);
    state.pdfSaving.emplace(GTK_WINDOW(state.window), state.webView, contentManager.get(), state.printer);
    state.backups.emplace(state.webView, contentManager.get(), state.config.dataDirectory.string());
    state.exports->passDownloadsTo(
        [&state](WebKitDownload* download) { return state.backups->takeDownload(download); });
    g_signal_connect(webView, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), &state);
    g_signal_connect(webView, "decide-policy", G_CALLBACK(decideNavigation), nullptr);
    // The overlay holds the view and, above it, the zoom indicator.
    GtkWidget* overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(overlay), webView);
    gtk_container_add(GTK_CONTAINER(state.window), overlay);
    state.zoom.emplace(GTK_WINDOW(state.window), state.webView, GTK_OVERLAY(overlay), state.config.dataDirectory);
    // WebKit lays the printed page out at the view's zoom: paper and PDF files keep 100 %.
    state.printer.onPrintingChanged([&state](bool printing) {
        if (!state.zoom) return;
        if (printing) state.zoom->printingStarted();
        else state.zoom->printingEnded();
    });
    g_signal_connect(webView, "print", G_CALLBACK(printWithDialog), &state);
}

// For tests and benchmarks, before the first page loads; each hook stays off unless its
// variable is set. All but the load report also need a view under WebDriver automation,
// so nothing a page can reach turns them on.
void installTestHooks(HostState& state) {
    WebKitWebView* view = state.webView;
    state.loadFinishedReport = loadFinishedReportRequested();
    if (state.loadFinishedReport != LoadFinishedReport::none) {
        g_signal_connect(view, "load-changed", G_CALLBACK(onLoadChanged), &state);
    }
    if (!webkit_web_view_is_controlled_by_automation(view)) return;
    // BELMORA_RECORD_OPENED_FOLDER: the file that "open the backups folder" writes the
    // folder's address into, instead of starting the file manager.
    WebKitWebContext* context = webkit_web_view_get_context(view);
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(onAutomationStarted), &state);
    g_signal_connect(view, "close", G_CALLBACK(onWebViewClosed), &state);
    WebKitUserContentManager* contentManager = webkit_web_view_get_user_content_manager(view);
    state.printFileUri = testFileUri("BELMORA_PRINT_TO_FILE");
    state.exports->useTestDestination(testFileUri("BELMORA_EXPORT_TO_FILE"));
    state.pdfSaving->useTestFolder(testFolder("BELMORA_SAVE_PDF_TO"));
    if (const char* record = std::getenv("BELMORA_RECORD_OPENED_FOLDER"); record != nullptr && *record != '\0') {
        state.backups->recordOpenedFolderIn(record);
    }
    if (!state.printFileUri.empty()) {
        routeWindowPrint(contentManager, state, "belmoraPrintToFile", G_CALLBACK(onPrintRequested));
    } else if (std::getenv("BELMORA_PRINT_DIALOG") != nullptr) {
        routeWindowPrint(contentManager, state, "belmoraPrintDialog", G_CALLBACK(onPrintDialogRequested));
    }
    if (std::getenv("BELMORA_RECORD_POLICY_VIOLATIONS") != nullptr) recordPolicyViolations(contentManager);
}

// A later start on the same profile asks through this channel for the window.
void listenForActivation(HostState& state) {
    try {
        state.activation.emplace(state.config.dataDirectory, [&state](const std::string& startupId) {
            if (!state.window) return false;
            if (!startupId.empty()) gtk_window_set_startup_id(GTK_WINDOW(state.window), startupId.c_str());
            gtk_window_present(GTK_WINDOW(state.window));
            return true;
        });
    } catch (const std::exception& error) {
        std::cerr << "belmora-trial: a second start will not find this window: " << error.what() << '\n';
    }
}

}  // namespace

int run(const Config& config, const serving::RequestHandler& handler) {
    if (!initGtk()) {
        std::cerr << "belmora-trial: running the application failed: cannot open a display "
                     "(is DISPLAY or WAYLAND_DISPLAY set?)\n";
        return 1;
    }
    HostState state{config, handler};
    createWindow(state);
    createWebView(state);
    installTestHooks(state);
    webkit_web_view_load_uri(state.webView, config.startUrl.c_str());
    gtk_widget_show_all(state.window);
    listenForActivation(state);
    gtk_main();
    return state.exitStatus;
}

bool presentRunningInstance(const Config& config, std::string& failure) {
    const char* startupId = std::getenv("DESKTOP_STARTUP_ID");
    return gtk::requestPresentation(config.dataDirectory, startupId ? startupId : "", failure);
}

void showStartupError(const std::string& message) {
    if (!initGtk()) return;
    showErrorDialog(nullptr, std::string(kProductName) + "を起動できませんでした。", message);
}

}  // namespace belmora::host
