/*
 * Steers each download of the attached context from its start to the report the page gets.
 * onStarted() connects the signals, and onDecideDestination() refuses the download, gives it a
 * fixed file or opens the save dialog, whose answer onChosen() applies. What happened is gathered
 * in a saving::ExportDownload attached to the download itself. A failure is only noted there; the
 * report goes out from onFinished(), since WebKit emits "finished" after "failed" as well.
 */
#include "host/gtk/export_download.h"

#include "glib_ownership.h"
#include "host/gtk/user_folders.h"
#include "saving/export_download.h"

namespace belmora::host::gtk {
namespace {

// Each download's own state, kept with it.
constexpr const char* kStateKey = "belmora-download";

// Creates the state on first use and gives it to the download, which deletes it when it is
// finalized; the reference is valid only as long as the download lives.
saving::ExportDownload& stateOf(WebKitDownload* download) {
    auto* state = static_cast<saving::ExportDownload*>(g_object_get_data(G_OBJECT(download), kStateKey));
    if (state == nullptr) {
        state = new saving::ExportDownload();
        g_object_set_data_full(G_OBJECT(download), kStateKey, state,
                               [](gpointer data) { delete static_cast<saving::ExportDownload*>(data); });
    }
    return *state;
}

// The page learns how the export ended: `outcome` is "saved", "cancelled" or "failed".
// The values travel as arguments, never as text of the script.
void reportToPage(WebKitDownload* download, const saving::ExportDownload::Report& report) {
    WebKitWebView* view = webkit_download_get_web_view(download);
    // Without a web view there is no page to tell.
    if (view == nullptr) return;
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert(&arguments, "outcome", "s", report.outcome.c_str());
    g_variant_dict_insert(&arguments, "message", "s", report.message.c_str());
    // "saved" arrives as ok true and cancelled false, "cancelled" as ok false and cancelled true,
    // "failed" as false for both. A page without DataTransferPage just returns false, and no
    // callback waits for the result.
    webkit_web_view_call_async_javascript_function(
        view,
        "return typeof DataTransferPage === 'object' && DataTransferPage !== null"
        " ? DataTransferPage.exportFinished({ ok: outcome === 'saved', cancelled: outcome === 'cancelled', message })"
        " : false;",
        -1, g_variant_dict_end(&arguments), nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

ExportDownloads::ExportDownloads(GtkWindow* parent) : parent_(parent) {}

ExportDownloads::~ExportDownloads() {
    // The context may live on after this object, and its handler holds a bare pointer to it. The
    // reference taken in attach() keeps the context valid until here.
    if (context_) g_signal_handlers_disconnect_by_data(context_.get(), this);
}

void ExportDownloads::attach(WebKitWebContext* context) {
    context_.reset(WEBKIT_WEB_CONTEXT(g_object_ref(context)));
    g_signal_connect(context, "download-started", G_CALLBACK(onStarted), this);
}

// The download's signals reach the state kept with it alone, so that a download that
// outlives these downloads never calls into them.
void ExportDownloads::onStarted(WebKitWebContext*, WebKitDownload* download, gpointer self) {
    // Called for its effect: the state exists before the first signal arrives.
    stateOf(download);
    g_signal_connect(download, "decide-destination", G_CALLBACK(onDecideDestination), self);
    g_signal_connect(download, "failed", G_CALLBACK(onFailed), nullptr);
    g_signal_connect(download, "finished", G_CALLBACK(onFinished), nullptr);
}

gboolean ExportDownloads::onDecideDestination(WebKitDownload* download, gchar* suggestedName, gpointer self) {
    const auto& owner = *static_cast<const ExportDownloads*>(self);
    // Matches handlers by their data, so only this one goes; "failed" and "finished" were
    // connected with a null pointer and stay.
    g_signal_handlers_disconnect_by_data(download, self);  // asked once
    const char* source = webkit_uri_request_get_uri(webkit_download_get_request(download));
    const std::string name = suggestedName != nullptr ? suggestedName : "";
    // The taker goes in as a function, not as an answer, so decide() settles whether it is asked;
    // with no taker set, the answer is false.
    const auto decision = stateOf(download).decide(
        source != nullptr ? source : "", name, [&owner, download] { return owner.taker_ && owner.taker_(download); },
        owner.testDestinationUri_);
    using Download = saving::ExportDownload;
    // A decision of another kind than these three leaves the download untouched here.
    if (std::holds_alternative<Download::Refuse>(decision)) {
        webkit_download_cancel(download);
    } else if (const auto* saveTo = std::get_if<Download::SaveTo>(&decision)) {
        // Without this, WebKit fails a download whose destination file already exists.
        webkit_download_set_allow_overwrite(download, TRUE);
        webkit_download_set_destination(download, saveTo->uri.c_str());
    } else if (const auto* ask = std::get_if<Download::AskUser>(&decision)) {
        webkit_download_set_allow_overwrite(download, TRUE);  // the dialog has asked already
        GtkFileChooserNative* chooser = gtk_file_chooser_native_new("データの書き出し", owner.parent_,
                                                                    GTK_FILE_CHOOSER_ACTION_SAVE, "保存", "キャンセル");
        GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
        // The overwrite permission set above relies on this question to the user.
        gtk_file_chooser_set_do_overwrite_confirmation(files, TRUE);
        gtk_file_chooser_set_current_folder(files, documentsFolder().c_str());
        gtk_file_chooser_set_current_name(files, ask->name.c_str());
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
        // The dialog and the download are kept until the answer arrives.
        g_signal_connect(chooser, "response", G_CALLBACK(onChosen), g_object_ref(download));
        // Returns at once; the download waits without a destination until onChosen() runs.
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
    }
    // TRUE stops other handlers from choosing a destination, also while the dialog is still open.
    return TRUE;
}

void ExportDownloads::onChosen(GtkNativeDialog* dialog, gint response, gpointer data) {
    // Both holders take over references made in onDecideDestination(): the one added for the
    // download and the one the dialog was created with. They are released on return.
    const GObjectPtr<WebKitDownload> download(WEBKIT_DOWNLOAD(data));
    const GObjectPtr<GtkNativeDialog> chooser(dialog);
    // Closing the dialog counts as cancelling, as does accepting without an address.
    const GCharPtr uri(response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_uri(GTK_FILE_CHOOSER(dialog)) : nullptr);
    // Recorded before the download goes on, so the state knows the choice when the failure caused
    // by cancelling, or the finish, arrives.
    stateOf(download.get()).chosen(uri ? std::optional<std::string>(uri.get()) : std::nullopt);
    if (uri) webkit_download_set_destination(download.get(), uri.get());
    else webkit_download_cancel(download.get());
}

void ExportDownloads::onFailed(WebKitDownload* download, GError* error, gpointer) {
    // webkit_download_cancel() ends up here with the cancelled-by-user error, which the flag tells
    // apart from a real failure.
    stateOf(download).failed(g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER),
                             error->message);
}

void ExportDownloads::onFinished(WebKitDownload* download, gpointer) {
    const char* destination = webkit_download_get_destination(download);
    const GCharPtr path(destination ? g_filename_from_uri(destination, nullptr, nullptr) : nullptr);
    // finished() may return no report, and the page then hears nothing.
    if (const auto report = stateOf(download).finished(path ? path.get() : "")) reportToPage(download, *report);
}

}  // namespace belmora::host::gtk
