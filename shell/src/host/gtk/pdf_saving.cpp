/*
 * Carries out the PDF saving that protocol_ decides on. Messages from the page enter through
 * channel_, protocol_ turns each into a list of effects, and apply() runs them as replies, dialogs
 * or prints. The outcome of a dialog or a print goes back into protocol_, and the effects that
 * yields pass through apply() again. chooser_ holds the one open dialog.
 */
#include "host/gtk/pdf_saving.h"

#include "host/gtk/user_folders.h"

#include <utility>

namespace belmora::host::gtk {
namespace {

// The folder of the last save while it exists, else the documents folder, else home.
std::string startFolder(const std::string& lastFolder) {
    return !lastFolder.empty() && g_file_test(lastFolder.c_str(), G_FILE_TEST_IS_DIR) ? lastFolder : documentsFolder();
}

GtkFileChooserNative* fileDialog(GtkWindow* parent, const saving::PdfProtocol::AskForFile& ask) {
    GtkFileChooserNative* chooser =
        gtk_file_chooser_native_new("PDFで保存", parent, GTK_FILE_CHOOSER_ACTION_SAVE, "保存", "キャンセル");
    GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
    gtk_file_chooser_set_do_overwrite_confirmation(files, TRUE);
    gtk_file_chooser_set_current_folder(files, startFolder(ask.lastFolder).c_str());
    gtk_file_chooser_set_current_name(files, ask.suggestedName.c_str());
    GtkFileFilter* pdf = gtk_file_filter_new();  // the chooser takes it
    gtk_file_filter_set_name(pdf, "PDF");
    gtk_file_filter_add_mime_type(pdf, "application/pdf");
    // A file matching either the type or the pattern is listed.
    gtk_file_filter_add_pattern(pdf, "*.pdf");
    gtk_file_chooser_add_filter(files, pdf);
    return chooser;
}

// Answers through onChosen() like the file dialog, which passes on no sign of which dialog it was:
// the path is a folder here.
GtkFileChooserNative* folderDialog(GtkWindow* parent, const saving::PdfProtocol::AskForFolder& ask) {
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        "PDFの保存先フォルダ", parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "このフォルダに保存", "キャンセル");
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), startFolder(ask.lastFolder).c_str());
    return chooser;
}

}  // namespace

PdfSaving::PdfSaving(GtkWindow* parent, WebKitWebView* view, WebKitUserContentManager* contentManager,
                     PdfPrinter& printer)
    : parent_(parent),
      view_(view),
      printer_(printer),
      channel_(contentManager, "belmoraPdf", [this](ScriptChannel::ReplyId reply, const saving::PageValue& message) {
          apply(protocol_.receive(reply, message));
      }) {}

PdfSaving::~PdfSaving() {
    // Prints may finish after this object is gone; with alive_ reset, their callbacks find nothing
    // to lock and do nothing.
    alive_.reset();
    closeDialog();
}

void PdfSaving::apply(saving::PdfProtocol::Effects effects) {
    using Protocol = saving::PdfProtocol;
    for (Protocol::Effect& effect : effects) {
        if (auto* reply = std::get_if<Protocol::Reply>(&effect)) {
            channel_.answer(reply->to, std::move(reply->answer));
        } else if (const auto* file = std::get_if<Protocol::AskForFile>(&effect)) {
            showChooser(fileDialog(parent_, *file));
        } else if (const auto* folder = std::get_if<Protocol::AskForFolder>(&effect)) {
            showChooser(folderDialog(parent_, *folder));
        } else if (std::holds_alternative<Protocol::CloseDialog>(effect)) {
            closeDialog();
        } else if (const auto* print = std::get_if<Protocol::Print>(&effect)) {
            const std::weak_ptr<PdfSaving*> alive = alive_;
            // The printer calls this before it uncounts the finished print. If that was the only
            // one and the effects start another, the count goes 1, 2, 1 and no end of printing is
            // announced in between.
            printer_.print(view_, print->fileUri, [alive, write = print->write](const std::string& failure) {
                if (const auto saving = alive.lock()) (*saving)->apply((*saving)->protocol_.printed(write, failure));
            });
        }
    }
}

void PdfSaving::showChooser(GtkFileChooserNative* chooser) {
    // A dialog replaced here reports nothing to protocol_.
    closeDialog();
    chooser_.reset(chooser);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    g_signal_connect(chooser, "response", G_CALLBACK(onChosen), this);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

void PdfSaving::closeDialog() {
    const GObjectPtr<GtkFileChooserNative> chooser = std::move(chooser_);
    if (!chooser) return;
    // `this` is the data given when connecting, so it finds the handler again.
    g_signal_handlers_disconnect_by_data(chooser.get(), this);
    gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(chooser.get()));
}

// GLib holds the dialog while it emits, so it may be released here.
void PdfSaving::onChosen(GtkNativeDialog* dialog, gint response, gpointer self) {
    auto& saving = *static_cast<PdfSaving*>(self);
    const bool accepted = response == GTK_RESPONSE_ACCEPT;
    // A place that is no folder of this computer has no file name.
    const GCharPtr chosen(accepted ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)) : nullptr);
    g_signal_handlers_disconnect_by_data(dialog, self);
    // chooser_ must be empty before apply(): an effect may open the next dialog, and showChooser()
    // would otherwise destroy this one during its own signal.
    const GObjectPtr<GtkFileChooserNative> chooser = std::move(saving.chooser_);
    // Accepting a place without a file name gives true with no path, cancelling gives false with
    // no path.
    saving.apply(saving.protocol_.chosen(accepted, chosen ? std::optional<std::string>(chosen.get()) : std::nullopt));
}

// Running prints are not stopped; their results still reach protocol_ later.
void PdfSaving::pageGone() {
    channel_.forgetAll();
    apply(protocol_.pageGone());
}

}  // namespace belmora::host::gtk
