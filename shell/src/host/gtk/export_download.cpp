/*
 * Takes each download of the attached web context from its start to a saved file and tells the
 * page how it ended. When WebKit asks for a destination, the download is refused, handed to the
 * taker, sent to the test file or held until the save dialog is answered. Progress is kept on the
 * download object itself, under two data keys, so several downloads can run side by side without
 * sharing a record. The signal handlers hold the bare address of this object, so it must stay
 * alive and in place while the context can emit signals.
 */
#include "host/gtk/export_download.h"

#include "config.h"
#include "glib_ownership.h"
#include "host/gtk/user_folders.h"

#include <iostream>

namespace belmora::host::gtk {
namespace {

// Set on a download once it has failed: "finished" follows "failed" as well.
constexpr const char* kOutcomeKey = "belmora-export-outcome";
// Set on a download another part of the program has taken: not an export.
constexpr const char* kTakenKey = "belmora-download-taken";
bool isTaken(WebKitDownload* download) { return g_object_get_data(G_OBJECT(download), kTakenKey) != nullptr; }

// Both flags can be true at once, since a cancelled download also arrives as a failed one; readers
// must therefore test `cancelled` first.
struct Outcome {
    bool failed = false;
    bool cancelled = false;
    std::string message;
};

// Creates the record on first use, so callers need no null check. The download owns it and deletes
// it at its own end, so the reference is valid only while the download lives. A fresh record has
// both flags false, which onFinished reads as saved.
Outcome& outcomeOf(WebKitDownload* download) {
    auto* outcome = static_cast<Outcome*>(g_object_get_data(G_OBJECT(download), kOutcomeKey));
    if (outcome == nullptr) {
        outcome = new Outcome();
        g_object_set_data_full(G_OBJECT(download), kOutcomeKey, outcome,
                               [](gpointer data) { delete static_cast<Outcome*>(data); });
    }
    return *outcome;
}

// The page learns how the export ended: `outcome` is "saved", "cancelled" or "failed".
// The values travel as arguments, never as text of the script.
void reportToPage(WebKitDownload* download, const char* outcome, const std::string& message) {
    WebKitWebView* view = webkit_download_get_web_view(download);
    // A download need not belong to a view; without one there is no page to tell.
    if (view == nullptr) return;
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert(&arguments, "outcome", "s", outcome);
    g_variant_dict_insert(&arguments, "message", "s", message.c_str());
    // The script looks for DataTransferPage first because the view may show another page by now.
    // No callback is passed, so the answer is not awaited.
    webkit_web_view_call_async_javascript_function(
        view,
        "return typeof DataTransferPage === 'object' && DataTransferPage !== null"
        " ? DataTransferPage.exportFinished({ ok: outcome === 'saved', cancelled: outcome === 'cancelled', message })"
        " : false;",
        -1, g_variant_dict_end(&arguments), nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

ExportDownloads::ExportDownloads(GtkWindow* parent) : parent_(parent) {}

void ExportDownloads::attach(WebKitWebContext* context) {
    g_signal_connect(context, "download-started", G_CALLBACK(onStarted), this);
}

void ExportDownloads::onStarted(WebKitWebContext*, WebKitDownload* download, gpointer self) {
    g_signal_connect(download, "decide-destination", G_CALLBACK(onDecideDestination), self);
    // These two handlers get no owner, as all they need is stored on the download.
    g_signal_connect(download, "failed", G_CALLBACK(onFailed), nullptr);
    g_signal_connect(download, "finished", G_CALLBACK(onFinished), nullptr);
}

gboolean ExportDownloads::onDecideDestination(WebKitDownload* download, gchar* suggestedName, gpointer self) {
    const auto& owner = *static_cast<const ExportDownloads*>(self);
    // Only files the application's own pages make are saved.
    const char* source = webkit_uri_request_get_uri(webkit_download_get_request(download));
    if (source == nullptr || !isApplicationBlobAddress(source)) {
        std::cerr << "belmora-trial: refused a download from " << (source ? source : "(no address)") << '\n';
        // Cancelling still leads to "failed" and then "finished", so the page hears "cancelled".
        webkit_download_cancel(download);
        return TRUE;
    }
    // The taker is asked before the test file and the dialog, so a download it accepts never
    // reaches either.
    if (owner.taker_ && owner.taker_(download, suggestedName)) {
        // The handlers connected at the start still run for a taken download; this mark makes them
        // return early. The 1 merely serves as a non-null value.
        g_object_set_data(G_OBJECT(download), kTakenKey, GINT_TO_POINTER(1));
        return TRUE;
    }
    webkit_download_set_allow_overwrite(download, TRUE);  // the dialog has asked already
    if (!owner.testDestinationUri_.empty()) {
        webkit_download_set_destination(download, owner.testDestinationUri_.c_str());
        return TRUE;
    }
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new("データの書き出し", owner.parent_,
                                                                GTK_FILE_CHOOSER_ACTION_SAVE, "保存", "キャンセル");
    GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
    // The overwrite permission given above relies on this question; without it an existing file
    // would be replaced silently.
    gtk_file_chooser_set_do_overwrite_confirmation(files, TRUE);
    gtk_file_chooser_set_current_folder(files, documentsFolder().c_str());
    gtk_file_chooser_set_current_name(files, suggestedName);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    // The dialog and the download are kept until the answer arrives.
    g_signal_connect(chooser, "response", G_CALLBACK(onChosen), g_object_ref(download));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
    // No destination is set yet: the download waits until onChosen names one or cancels.
    return TRUE;
}

void ExportDownloads::onChosen(GtkNativeDialog* dialog, gint response, gpointer data) {
    // Adopts the reference added when "response" was connected; the next line adopts the dialog's
    // own, so both are released on either path.
    const GObjectPtr<WebKitDownload> download(WEBKIT_DOWNLOAD(data));
    const GObjectPtr<GtkNativeDialog> chooser(dialog);
    const GCharPtr uri(response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_uri(GTK_FILE_CHOOSER(dialog)) : nullptr);
    if (uri) {
        webkit_download_set_destination(download.get(), uri.get());
    } else {
        // Set before cancelling, so the record is already right when the signals follow.
        outcomeOf(download.get()).cancelled = true;
        webkit_download_cancel(download.get());
    }
}

void ExportDownloads::onFailed(WebKitDownload* download, GError* error, gpointer) {
    if (isTaken(download)) return;
    Outcome& outcome = outcomeOf(download);
    outcome.failed = true;
    // A cancellation is no error to log, and its message stays empty.
    if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) {
        outcome.cancelled = true;
        return;
    }
    outcome.message = error->message;
    std::cerr << "belmora-trial: the export was not saved: " << error->message << '\n';
}

void ExportDownloads::onFinished(WebKitDownload* download, gpointer) {
    if (isTaken(download)) return;
    const Outcome& outcome = outcomeOf(download);
    if (outcome.failed || outcome.cancelled) {
        reportToPage(download, outcome.cancelled ? "cancelled" : "failed", outcome.message);
        return;
    }
    const char* destination = webkit_download_get_destination(download);
    // The page gets a plain path rather than an address; if the conversion fails, it still hears
    // "saved", with an empty message.
    const GCharPtr path(destination ? g_filename_from_uri(destination, nullptr, nullptr) : nullptr);
    reportToPage(download, "saved", path ? path.get() : "");
}

}  // namespace belmora::host::gtk
