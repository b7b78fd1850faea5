#include "host/gtk/pdf_printing.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <utility>

namespace belmora::host::gtk {
namespace {

using PaperSizePtr = Owned<GtkPaperSize, gtk_paper_size_free>;

// The margins of the report sheet's page, as the @page rule of monthly-report-print.css
// sets them (8mm 10mm): WebKitGTK lays the page out in the page setup's printable area.
constexpr double kTopBottomMarginMm = 8;
constexpr double kLeftRightMarginMm = 10;

// GTK names its file printer in the user's language ("ファイルに出力する" in Japanese), and
// the print operation looks printers up by that name.
const char* filePrinterName() {
    return g_dgettext("gtk30", "Print to File");
}

GObjectPtr<GtkPageSetup> sheetPageSetup() {
    const PaperSizePtr a4(gtk_paper_size_new(GTK_PAPER_NAME_A4));
    GObjectPtr<GtkPageSetup> setup(gtk_page_setup_new());
    gtk_page_setup_set_paper_size(setup.get(), a4.get());
    gtk_page_setup_set_orientation(setup.get(), GTK_PAGE_ORIENTATION_PORTRAIT);
    gtk_page_setup_set_top_margin(setup.get(), kTopBottomMarginMm, GTK_UNIT_MM);
    gtk_page_setup_set_bottom_margin(setup.get(), kTopBottomMarginMm, GTK_UNIT_MM);
    gtk_page_setup_set_left_margin(setup.get(), kLeftRightMarginMm, GTK_UNIT_MM);
    gtk_page_setup_set_right_margin(setup.get(), kLeftRightMarginMm, GTK_UNIT_MM);
    return setup;
}

GObjectPtr<GtkPrintSettings> fileSettings(const std::string& fileUri, GtkPageSetup* setup) {
    GObjectPtr<GtkPrintSettings> settings(gtk_print_settings_new());
    gtk_print_settings_set_printer(settings.get(), filePrinterName());
    gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_URI, fileUri.c_str());
    gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    gtk_print_settings_set_paper_size(settings.get(), gtk_page_setup_get_paper_size(setup));
    gtk_print_settings_set_orientation(settings.get(), GTK_PAGE_ORIENTATION_PORTRAIT);
    return settings;
}

}  // namespace

PdfPrinter::~PdfPrinter() {
    for (const auto& running : running_) g_signal_handlers_disconnect_by_data(running->operation.get(), running.get());
}

void PdfPrinter::print(WebKitWebView* view, const std::string& fileUri, Done done) {
    const GObjectPtr<GtkPageSetup> setup = sheetPageSetup();
    const GObjectPtr<GtkPrintSettings> settings = fileSettings(fileUri, setup.get());
    auto running = std::make_unique<Operation>(Operation{this, GObjectPtr<WebKitPrintOperation>(webkit_print_operation_new(view)),
                                                         std::move(done), {}});
    WebKitPrintOperation* operation = running->operation.get();
    webkit_print_operation_set_print_settings(operation, settings.get());
    webkit_print_operation_set_page_setup(operation, setup.get());
    g_signal_connect(operation, "failed", G_CALLBACK(onFailed), running.get());
    g_signal_connect(operation, "finished", G_CALLBACK(onFinished), running.get());
    if (running_.empty() && printingChanged_) printingChanged_(true);
    running_.push_back(std::move(running));  // until "finished"
    webkit_print_operation_print(operation);
}

void PdfPrinter::onFailed(WebKitPrintOperation*, GError* error, gpointer data) {
    auto& running = *static_cast<Operation*>(data);
    running.failure = error != nullptr && error->message != nullptr && *error->message != '\0' ? error->message : "printing failed";
}

// "finished" follows "failed" too. The operation is released after its signal has
// returned (GLib holds it during the emission); `done` runs last, free to print again.
void PdfPrinter::onFinished(WebKitPrintOperation*, gpointer data) {
    auto* running = static_cast<Operation*>(data);
    PdfPrinter& owner = *running->owner;
    Done done = std::move(running->done);
    const std::string failure = std::move(running->failure);
    g_signal_handlers_disconnect_by_data(running->operation.get(), running);
    std::erase_if(owner.running_, [running](const auto& held) { return held.get() == running; });
    if (done) done(failure);
    if (owner.running_.empty() && owner.printingChanged_) owner.printingChanged_(false);
}

}  // namespace belmora::host::gtk
