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
    auto running = std::make_unique<Operation>(
        Operation{this, GObjectPtr<WebKitPrintOperation>(webkit_print_operation_new(view)), std::move(done)});
    WebKitPrintOperation* operation = running->operation.get();
    webkit_print_operation_set_print_settings(operation, settings.get());
    webkit_print_operation_set_page_setup(operation, setup.get());
    start(std::move(running));
    webkit_print_operation_print(operation);
}

void PdfPrinter::track(WebKitPrintOperation* operation) {
    start(std::make_unique<Operation>(
        Operation{this, GObjectPtr<WebKitPrintOperation>(WEBKIT_PRINT_OPERATION(g_object_ref(operation))), {}}));
}

// Kept until "finished".
void PdfPrinter::start(std::unique_ptr<Operation> running) {
    g_signal_connect(running->operation.get(), "failed", G_CALLBACK(onFailed), running.get());
    g_signal_connect(running->operation.get(), "finished", G_CALLBACK(onFinished), running.get());
    if (counted_++ == 0 && printingChanged_) printingChanged_(true);
    running_.push_back(std::move(running));
}

void PdfPrinter::uncount(Operation& running) {
    if (!running.counted) return;
    running.counted = false;
    if (--counted_ == 0 && printingChanged_) printingChanged_(false);
}

void PdfPrinter::forget(WebKitPrintOperation* operation) {
    const auto found = std::find_if(running_.begin(), running_.end(),
                                    [operation](const auto& held) { return held->operation.get() == operation; });
    if (found == running_.end()) return;
    const std::unique_ptr<Operation> running = std::move(*found);
    running_.erase(found);
    g_signal_handlers_disconnect_by_data(operation, running.get());
    uncount(*running);
}

void PdfPrinter::pageGone() {
    for (const auto& running : running_) uncount(*running);
}

void PdfPrinter::onFailed(WebKitPrintOperation*, GError* error, gpointer data) {
    auto& running = *static_cast<Operation*>(data);
    running.failure =
        error != nullptr && error->message != nullptr && *error->message != '\0' ? error->message : "printing failed";
}

// "finished" follows "failed" too. The operation is released after its signal has
// returned (GLib holds it during the emission); `done` runs first, free to print again,
// so that the page is laid out for printing without a break between two prints.
void PdfPrinter::onFinished(WebKitPrintOperation*, gpointer data) {
    auto* found = static_cast<Operation*>(data);
    PdfPrinter& owner = *found->owner;
    const auto held = std::find_if(owner.running_.begin(), owner.running_.end(),
                                   [found](const auto& each) { return each.get() == found; });
    if (held == owner.running_.end()) return;
    const std::unique_ptr<Operation> running = std::move(*held);
    owner.running_.erase(held);
    g_signal_handlers_disconnect_by_data(running->operation.get(), running.get());
    if (running->done) running->done(running->failure);
    owner.uncount(*running);
}

}  // namespace belmora::host::gtk
