// The web view's page printed to a PDF file through WebKitGTK's print operation, without
// a dialog: A4 portrait with the margins of the report sheet, every page the page prints.
// The prints the page starts with the print dialog are followed here too, so that the
// window knows while any print runs.
#pragma once

#include "glib_ownership.h"

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace belmora::host::gtk {

class PdfPrinter {
public:
    // Gets an empty text once the file is written, else why it was not.
    using Done = std::function<void(const std::string& failure)>;

    PdfPrinter() = default;
    // Operations still running finish without telling anyone.
    ~PdfPrinter();
    PdfPrinter(const PdfPrinter&) = delete;
    PdfPrinter& operator=(const PdfPrinter&) = delete;

    // Prints the page `view` shows to the file:// address `fileUri`; `done` is called
    // once, from the main loop, when the operation has finished.
    void print(WebKitWebView* view, const std::string& fileUri, Done done);

    // Follows a print the page started with the print dialog until it finishes; forget()
    // it when the dialog was cancelled.
    void track(WebKitPrintOperation* operation);
    void forget(WebKitPrintOperation* operation);

    // Told true before the first of the running operations starts and false once the
    // last has finished (after its `done`, which may print again).
    void onPrintingChanged(std::function<void(bool printing)> changed) { printingChanged_ = std::move(changed); }

    // The page's process has gone: the prints still running no longer count as printing
    // (they may never finish); each `done` still runs if its operation finishes.
    void pageGone();

private:
    struct Operation {
        PdfPrinter* owner;
        GObjectPtr<WebKitPrintOperation> operation;
        Done done;
        std::string failure{};
        bool counted = true;  // counts as printing
    };
    static void onFailed(WebKitPrintOperation*, GError* error, gpointer operation);
    static void onFinished(WebKitPrintOperation*, gpointer operation);
    void start(std::unique_ptr<Operation> running);
    void uncount(Operation& running);

    std::vector<std::unique_ptr<Operation>> running_;
    int counted_ = 0;
    std::function<void(bool)> printingChanged_;
};

}  // namespace belmora::host::gtk
