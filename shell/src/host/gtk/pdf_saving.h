// The report pages' PDF files. A page asks through the script message channel
// "belmoraPdf" for the report or reports it shows to be saved as PDF files; the shell
// asks the user where (the system's save dialog for one report, its folder chooser for
// several), names the files, prints the page into each and answers the page. The page
// never names a path: it sends what each file is named after (month, company, site),
// and before each file it shows that report alone for printing. Under WebDriver
// automation a test may name the folder instead of both dialogs (BELMORA_SAVE_PDF_TO).
//
// The page's requests, each answered with an object whose `outcome` says how it went:
//   { request: 'begin', kind: 'one' | 'folder', reports: [{ month, company, site }] }
//       -> 'ready' { folder, files, titles, numbered, existing } | 'cancelled' | 'failed' { message }
//          `titles`: each report's own name, which the page makes its document title
//          while that report is written, so that the file carries it as its title.
//          `existing`: planned names a file of the folder has already; until the page
//          settles them, nothing is written.
//   { request: 'settle', existing: 'overwrite' | 'number' }  -> 'ready' as above
//   { request: 'write', index }  -> 'saved' { file, path } | 'failed' { message }
//   { request: 'end' }           -> 'ended'
#pragma once

#include "glib_ownership.h"
#include "host/gtk/pdf_printing.h"
#include "saving/pending_file.h"
#include "saving/report_file_name.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace belmora::host::gtk {

class PdfSaving {
public:
    // `parent` owns the dialogs; `view` is the view whose page is printed.
    PdfSaving(GtkWindow* parent, WebKitWebView* view, PdfPrinter& printer);
    ~PdfSaving();
    PdfSaving(const PdfSaving&) = delete;
    PdfSaving& operator=(const PdfSaving&) = delete;

    // Opens the channel to the pages of the view.
    void attach(WebKitUserContentManager* contentManager);
    // For tests under automation: the folder used instead of asking.
    void useTestFolder(std::string folder) { testFolder_ = std::move(folder); }

    struct Reply;  // a page's request waiting for its answer

private:
    struct Job {
        std::string folder;
        std::vector<saving::ReportNameParts> reports;
        saving::NamePlan plan;
        std::vector<std::string> titles;    // one per report
        std::vector<std::string> existing;  // planned names taken in the folder, until settled
        bool replace = false;               // files of the planned names may be replaced
        bool writing = false;
        bool ending = false;  // the page is done: forget the job once the write finishes
    };

    static gboolean onMessage(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer self);
    static void onChosen(GtkNativeDialog* dialog, gint response, gpointer self);

    void begin(JSCValue* message, std::shared_ptr<Reply> reply);
    void settle(JSCValue* message, const std::shared_ptr<Reply>& reply);
    void write(JSCValue* message, std::shared_ptr<Reply> reply);
    void end(const std::shared_ptr<Reply>& reply);

    void askForFile(const std::string& suggestedName);
    void askForFolder();
    // The folder (and for one report the name) is known: checks it and plans the names.
    void startJob(const std::string& folder, const std::optional<std::string>& chosenName, const std::shared_ptr<Reply>& reply);
    void answerReady(const std::shared_ptr<Reply>& reply) const;
    void finishWrite(const std::string& failure, std::size_t index, const std::shared_ptr<Reply>& reply);
    std::string startFolder() const;

    GtkWindow* parent_;
    WebKitWebView* view_;
    PdfPrinter& printer_;
    std::string testFolder_;
    std::string lastFolder_;  // the folder of the last save, where the dialogs open next
    std::optional<Job> job_;
    // While a dialog is open: the dialog, the reports and kind asked for, and the request.
    GObjectPtr<GtkFileChooserNative> chooser_;
    std::vector<saving::ReportNameParts> choosingFor_;
    bool choosingOne_ = false;
    std::shared_ptr<Reply> choiceReply_;
    // The temporary file of the write under way.
    std::unique_ptr<saving::PendingFile> pending_;
};

}  // namespace belmora::host::gtk
