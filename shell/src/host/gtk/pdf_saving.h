// The report pages' PDF files: the script message channel "belmoraPdf", whose requests
// saving::PdfProtocol answers (see saving/pdf_protocol.h). This part carries out what the
// protocol asks: it answers the pages, opens the system's save dialog or folder chooser
// and prints the page into the file the protocol names.
#pragma once

#include "glib_ownership.h"
#include "host/gtk/pdf_printing.h"
#include "host/gtk/script_channel.h"
#include "saving/pdf_protocol.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

namespace belmora::host::gtk {

class PdfSaving {
public:
    // `parent` owns the dialogs; `view` is the view whose page is printed; the channel is
    // opened to the pages of `contentManager`.
    PdfSaving(GtkWindow* parent, WebKitWebView* view, WebKitUserContentManager* contentManager, PdfPrinter& printer);
    ~PdfSaving();
    PdfSaving(const PdfSaving&) = delete;
    PdfSaving& operator=(const PdfSaving&) = delete;

    // For tests under automation: the folder used instead of asking.
    void useTestFolder(std::string folder) { protocol_.useTestFolder(std::move(folder)); }
    // The page's process has gone: the saving under way ends, failed for the report being written.
    void pageGone();

private:
    static void onChosen(GtkNativeDialog* dialog, gint response, gpointer self);

    void apply(saving::PdfProtocol::Effects effects);
    void showChooser(GtkFileChooserNative* chooser);
    void closeDialog();

    GtkWindow* parent_;
    WebKitWebView* view_;
    PdfPrinter& printer_;
    saving::PdfProtocol protocol_;
    ScriptChannel channel_;
    GObjectPtr<GtkFileChooserNative> chooser_;  // while a dialog is open
    // The prints' ends reach the saving through this while it lives.
    std::shared_ptr<PdfSaving*> alive_ = std::make_shared<PdfSaving*>(this);
};

}  // namespace belmora::host::gtk
