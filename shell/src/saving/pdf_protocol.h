// The report pages' PDF files (the script message channel "belmoraPdf"), as a state
// machine free of any window system or web engine: requests come in as PageValues, and
// what is to be done comes out as effects (answers, the save dialog or the folder
// chooser, a print of the page into a file) that the window host carries out. A page asks
// for the report or reports it shows to be saved as PDF files; the user is asked where
// (the save dialog for one report, the folder chooser for several), the files are named
// here and each is printed into a hidden temporary file of the folder, which is renamed
// into place only once it is a whole PDF written through to the disk. The page never names
// a path: it sends what each file is named after (month or year, company, site), and before each
// file it shows that report alone for printing. Under WebDriver automation a test may
// name the folder instead of both dialogs.
//
// The page's requests, each answered with an object whose `outcome` says how it went:
//   { request: 'begin', kind: 'one' | 'folder', reports: [{ month | year, company, site }] }
//          `month` ("YYYY-MM") names a month's report, `year` ("YYYY") an annual one.
//       -> 'ready' { folder, files, titles, numbered, existing } | 'cancelled' | 'failed' { message }
//          `titles`: each report's own name, which the page makes its document title
//          while that report is written, so that the file carries it as its title.
//          `existing`: planned names a file of the folder has already; until the page
//          settles them, nothing is written.
//   { request: 'settle', existing: 'overwrite' | 'number' }  -> 'ready' as above
//   { request: 'write', index }  -> 'saved' { file, path } | 'failed' { message }
//   { request: 'end' }           -> 'ended'
//   { request: 'interrupted' }
//       -> 'interrupted' { month | year, company, site, file, saved, total } | 'none'
//          the saving the page's process ended in (the page was reloaded since), told
//          once: the report that was being written (or was to be written next) and whose
//          file was not saved, and how many of `total` were saved before it.
#pragma once

#include "saving/page_value.h"
#include "saving/pending_file.h"
#include "saving/report_file_name.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace belmora::saving {

using ReplyId = std::uint64_t;

class PdfProtocol {
public:
    struct Reply {
        ReplyId to;
        PageValue answer;
    };
    // Ask for the file one report is saved as (the save dialog, asking before it replaces
    // a file), opened in `lastFolder` while it is a folder; then tell chosen().
    struct AskForFile {
        std::string suggestedName;
        std::string lastFolder;
    };
    // Ask for the folder the reports are saved into; then tell chosen().
    struct AskForFolder {
        std::string lastFolder;
    };
    // The dialog asked for is no longer wanted.
    struct CloseDialog {};
    // Print the page as it is into `fileUri` (an A4 PDF); then tell printed() with `write`.
    struct Print {
        std::uint64_t write;
        std::string fileUri;
    };
    using Effect = std::variant<Reply, AskForFile, AskForFolder, CloseDialog, Print>;
    using Effects = std::vector<Effect>;

    PdfProtocol() = default;
    PdfProtocol(const PdfProtocol&) = delete;
    PdfProtocol& operator=(const PdfProtocol&) = delete;

    // For tests under automation: the folder used instead of asking.
    void useTestFolder(std::string folder) { testFolder_ = std::move(folder); }

    Effects receive(ReplyId reply, const PageValue& message);
    // The dialog's answer: not `accepted` when cancelled; `path` is none for a place that is
    // no folder of this computer (a network share the dialog reaches itself).
    Effects chosen(bool accepted, const std::optional<std::string>& path);
    // The print `write` has ended, written whole or failed for the reason `failure`.
    Effects printed(std::uint64_t write, const std::string& failure);
    // The page's process has gone: the saving under way ends, failed for the report being
    // written, whose temporary file is removed; a later 'interrupted' says which it was.
    Effects pageGone();

private:
    struct Job {
        std::string folder;
        std::vector<ReportNameParts> reports;
        NamePlan plan{};
        std::vector<std::string> titles{};    // one per report
        std::vector<std::string> existing{};  // planned names taken in the folder, until settled
        bool replace = false;                 // files of the planned names may be replaced
        bool ending = false;                  // the page is done: forget the job once the write finishes
        std::size_t next = 0;                 // the report after the last one asked to be written
        std::size_t saved = 0;
        // The report whose print failed last, until another is written: the page's end can
        // fail a print before the program learns that the page is gone.
        std::optional<std::size_t> failed{};
    };
    // The write under way: its print, its temporary file and the page's request.
    struct Write {
        std::uint64_t id;
        std::size_t index;
        ReplyId reply;
        std::unique_ptr<PendingFile> file;
    };
    struct Interrupted {
        ReportNameParts report;
        std::string file;
        std::size_t saved;
        std::size_t total;
    };

    void begin(ReplyId reply, const PageValue& message, Effects& effects);
    void settle(ReplyId reply, const PageValue& message, Effects& effects);
    void write(ReplyId reply, const PageValue& message, Effects& effects);
    void end(ReplyId reply, Effects& effects);
    void tellInterrupted(ReplyId reply, Effects& effects);
    // The folder (and for one report the name) is known: checks it and plans the names.
    void startJob(const std::string& folder, const std::optional<std::string>& chosenName, ReplyId reply,
                  Effects& effects);
    void answerReady(ReplyId reply, Effects& effects) const;
    static void fail(ReplyId reply, const std::string& message, Effects& effects);

    std::string testFolder_;
    std::string lastFolder_;  // the folder of the last save, where the dialogs open next
    std::optional<Job> job_;
    std::optional<Write> writing_;
    std::uint64_t nextWrite_ = 1;
    // While a dialog is open: the reports and kind asked for, and the request.
    std::optional<ReplyId> choosing_;
    std::vector<ReportNameParts> choosingFor_;
    bool choosingOne_ = false;
    std::optional<Interrupted> interrupted_;
    // The temporary files of writes whose page went away while they were printed: removed
    // again once the print ends, as it may still write them.
    std::map<std::uint64_t, std::unique_ptr<PendingFile>> orphans_;
};

}  // namespace belmora::saving
