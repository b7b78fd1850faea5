/*
 * Saves report PDFs for a page through a conversation of requests, each turned into effects for
 * the host to carry out. A "begin" checks the reports and gets a folder from a dialog or the test
 * setting, which starts a job with its planned file names. Names that exist already must be
 * settled before any "write", and each write prints into a pending file that printed() commits or
 * drops. One dialog or one write is open at a time, and a write under way always has its job. When
 * the page dies, the report it stopped at is remembered for the next "interrupted" request.
 */
#include "saving/pdf_protocol.h"

#include "glib_ownership.h"
#include "platform/files.h"

#include <glib.h>

#include <cmath>
#include <iostream>
#include <utility>

namespace belmora::saving {
namespace {

// More reports than any month of an office holds; a longer list is refused.
constexpr double kMaxReports = 10000;

// The member's text up to a NUL, as a name read from the page ends there; empty when it is
// no text.
std::string textOf(const PageValue& object, const char* name) {
    const std::string text = object.textOf(name).value_or("");
    return text.substr(0, text.find('\0'));
}

// A whole number from 0 to `limit`, else none.
std::optional<std::size_t> countOf(const PageValue& object, const char* name, double limit) {
    const double* number = object[name].number();
    // The range and finiteness are checked before the cast, since converting a negative, infinite
    // or NaN double to an unsigned integer is undefined. 3 passes; 2.5, -1 and a missing member
    // give none.
    if (number == nullptr || !std::isfinite(*number) || *number < 0 || *number > limit ||
        std::floor(*number) != *number) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(*number);
}

// One entry that is no object refuses the whole list, while a missing text in an entry becomes an
// empty one. An empty list passes here and is refused by begin().
std::optional<std::vector<ReportNameParts>> reportsOf(const PageValue& message) {
    const PageValue::List* list = message["reports"].list();
    if (list == nullptr || static_cast<double>(list->size()) > kMaxReports) return std::nullopt;
    std::vector<ReportNameParts> reports;
    for (const PageValue& report : *list) {
        if (!report.isObject()) return std::nullopt;
        reports.push_back(
            {textOf(report, "month"), textOf(report, "company"), textOf(report, "site"), textOf(report, "year")});
    }
    return reports;
}

}  // namespace

// A message that is no object, or has no text as its `request`, reads as an empty request and ends
// in the last branch, so it is answered too.
PdfProtocol::Effects PdfProtocol::receive(ReplyId reply, const PageValue& message) {
    Effects effects;
    const std::string request = textOf(message, "request");
    if (request == "begin") {
        begin(reply, message, effects);
    } else if (request == "settle") {
        settle(reply, message, effects);
    } else if (request == "write") {
        write(reply, message, effects);
    } else if (request == "end") {
        end(reply, effects);
    } else if (request == "interrupted") {
        tellInterrupted(reply, effects);
    } else {
        fail(reply, "不明な要求です。", effects);
    }
    return effects;
}

// Logs the reason and gives the page the same words under the outcome "failed". It changes no
// state, so callers clear or keep the job themselves.
void PdfProtocol::fail(ReplyId reply, const std::string& message, Effects& effects) {
    std::cerr << "belmora-trial: a report PDF was not saved: " << message << '\n';
    effects.push_back(Reply{reply, answer("failed", {{"message", message}})});
}

// ---- Where: the dialogs, or the test's folder ------------------------------------------------

void PdfProtocol::begin(ReplyId reply, const PageValue& message, Effects& effects) {
    if (choosing_ || writing_) {
        fail(reply, "前の保存がまだ終わっていません。", effects);
        return;
    }
    job_.reset();
    interrupted_.reset();  // what went before is told no more once another saving begins
    const std::string kind = textOf(message, "kind");
    auto reports = reportsOf(message);
    if (!reports || reports->empty() || (kind != "one" && kind != "folder") ||
        (kind == "one" && reports->size() != 1)) {
        fail(reply, "保存する報告書が正しく指定されていません。", effects);
        return;
    }
    // Planned here although startJob() plans again: reports that cannot be named are refused
    // before a dialog opens, and the first name is what the file dialog suggests.
    const auto plan = planReportFileNames(*reports);
    if (!plan) {
        fail(reply, "報告書の月が正しくありません。", effects);
        return;
    }
    choosingFor_ = std::move(*reports);
    choosingOne_ = kind == "one";
    if (!testFolder_.empty()) {
        startJob(testFolder_, std::nullopt, reply, effects);
        return;
    }
    // The page's request stays unanswered while the dialog is open; chosen() takes the reply id
    // from here. Until then another "begin" is refused.
    choosing_ = reply;
    if (choosingOne_) effects.push_back(AskForFile{plan->names.front(), lastFolder_});
    else effects.push_back(AskForFolder{lastFolder_});
}

PdfProtocol::Effects PdfProtocol::chosen(bool accepted, const std::optional<std::string>& path) {
    Effects effects;
    if (!choosing_) return effects;
    // Emptied before anything else, so a second answer from the dialog finds no request and does
    // nothing, and a new "begin" is possible again.
    const ReplyId reply = *std::exchange(choosing_, std::nullopt);
    if (!accepted) {
        effects.push_back(Reply{reply, answer("cancelled")});
    } else if (!path) {
        fail(reply, "このPCのフォルダを選んでください。", effects);
    } else if (!choosingOne_) {
        startJob(*path, std::nullopt, reply, effects);
    } else {
        // The chosen path is split so the job has a folder and a name like any other:
        // "/home/a/x.pdf" gives "/home/a" and "x.pdf".
        const GCharPtr folder(g_path_get_dirname(path->c_str()));
        const GCharPtr name(g_path_get_basename(path->c_str()));
        startJob(folder.get(), std::string(name.get()), reply, effects);
    }
    return effects;
}

// ---- The job: names, existing files, writes ----------------------------------------------------

void PdfProtocol::startJob(const std::string& folder, const std::optional<std::string>& chosenName, ReplyId reply,
                           Effects& effects) {
    try {
        checkWritableFolder(folder);
    } catch (const SaveError& error) {
        fail(reply, error.what(), effects);
        return;
    }
    // The reports move out of choosingFor_ into the job, which needs them later for settle() and
    // for telling an interruption.
    Job job{folder, std::move(choosingFor_)};
    for (const ReportNameParts& report : job.reports) job.titles.push_back(reportTitle(report).value_or(""));
    if (chosenName) {
        // The save dialog has asked before replacing a file of the name the user chose.
        job.plan = {{*chosenName}, {false}};
        job.replace = true;
    } else {
        // Dereferenced unchecked, relying on begin() having refused reports for which no plan can
        // be made.
        job.plan = *planReportFileNames(job.reports);
        for (const std::string& name : job.plan.names) {
            if (folderHolds(folder, name)) job.existing.push_back(name);
        }
    }
    // Remembered only once the folder has passed the check, and kept after the job ends, so the
    // next dialog is given it.
    lastFolder_ = folder;
    job_ = std::move(job);
    answerReady(reply, effects);
}

// Sent after the start and again after settle(), as the names may have changed. `numbered` carries
// positions, not flags: false, true, true becomes the list 1, 2.
void PdfProtocol::answerReady(ReplyId reply, Effects& effects) const {
    PageValue::List numbered;
    for (std::size_t index = 0; index < job_->plan.numbered.size(); ++index) {
        if (job_->plan.numbered[index]) numbered.emplace_back(index);
    }
    effects.push_back(Reply{reply, answer("ready", {{"folder", job_->folder},
                                                    {"files", PageValue::texts(job_->plan.names)},
                                                    {"titles", PageValue::texts(job_->titles)},
                                                    {"numbered", std::move(numbered)},
                                                    {"existing", PageValue::texts(job_->existing)}})});
}

void PdfProtocol::settle(ReplyId reply, const PageValue& message, Effects& effects) {
    const std::string choice = textOf(message, "existing");
    if (!job_ || writing_ || (choice != "overwrite" && choice != "number")) {
        fail(reply, "保存の準備ができていません。", effects);
        return;
    }
    if (choice == "overwrite") {
        job_->replace = true;
    } else {
        const std::string& folder = job_->folder;
        // Plans afresh with the folder's present files as taken names, so the new names avoid
        // those as well as each other. Replacing is then off.
        job_->plan = *planReportFileNames(job_->reports,
                                          [&folder](const std::string& name) { return folderHolds(folder, name); });
        job_->replace = false;
    }
    // Emptying this list is what lets write() go ahead; while it holds a name, writes are refused.
    job_->existing.clear();
    answerReady(reply, effects);
}

void PdfProtocol::write(ReplyId reply, const PageValue& message, Effects& effects) {
    const auto index = countOf(message, "index", kMaxReports);
    // countOf() only bounds the number in general; the comparison with the plan's size keeps the
    // index inside this job's names.
    if (!job_ || writing_ || job_->ending || !job_->existing.empty() || !index || *index >= job_->plan.names.size()) {
        fail(reply, "保存の準備ができていません。", effects);
        return;
    }
    std::unique_ptr<PendingFile> file;
    try {
        file = std::make_unique<PendingFile>(job_->folder);
    } catch (const SaveError& error) {
        fail(reply, error.what(), effects);
        return;
    }
    ErrorHolder error;
    const GCharPtr uri(g_filename_to_uri(file->path().c_str(), nullptr, error.out()));
    if (!uri) {
        fail(reply, std::string("保存先の名前を扱えません: ") + error.message(), effects);
        return;
    }
    // One past the report being written, which is where pageGone() takes the page to have stopped
    // if it dies between two writes.
    job_->next = *index + 1;
    // Each write gets a fresh id, so a late printed() for an abandoned write cannot be taken for
    // the current one. From here writing_ owns the pending file; on the returns above it went with
    // `file`.
    writing_ = Write{nextWrite_++, *index, reply, std::move(file)};
    effects.push_back(Print{writing_->id, uri.get()});
}

// Ends the write with this id, by a commit when `failure` is empty. Any other id belongs to a
// write the page's end cut off, and only its held file is released. With write 5 orphaned and 6
// running, printed(5) leaves 6 untouched.
PdfProtocol::Effects PdfProtocol::printed(std::uint64_t write, const std::string& failure) {
    Effects effects;
    if (!writing_ || writing_->id != write) {
        orphans_.erase(write);  // its temporary file goes with it
        return effects;
    }
    const Write done = std::move(*writing_);  // its temporary file goes unless committed
    writing_.reset();
    Job& job = *job_;
    const std::string& name = job.plan.names[done.index];
    try {
        // Thrown so that a failed print and a failed commit share one path: the index is noted,
        // the page is told, and `saved` stays as it was.
        if (!failure.empty()) {
            throw SaveError(writeFailureMessage(job.folder, "印刷の処理が失敗しました（" + failure + "）"));
        }
        const std::string path = done.file->commitPdf(name, job.replace);
        ++job.saved;
        job.failed.reset();
        effects.push_back(Reply{done.reply, answer("saved", {{"file", name}, {"path", path}})});
    } catch (const SaveError& error) {
        job.failed = done.index;
        fail(done.reply, error.what(), effects);
    }
    // Last, because `job` and `name` refer into job_. An "end" that came during the write left the
    // job for this moment.
    if (job.ending) job_.reset();
    return effects;
}

void PdfProtocol::end(ReplyId reply, Effects& effects) {
    // The page is answered at once, but a running write still needs the job's folder and names, so
    // the job is only marked and printed() drops it.
    if (job_ && writing_) {
        job_->ending = true;
    } else {
        job_.reset();
    }
    effects.push_back(Reply{reply, answer("ended")});
}

// ---- The page's process gone -------------------------------------------------------------------

PdfProtocol::Effects PdfProtocol::pageGone() {
    Effects effects;
    if (choosing_) {
        choosing_.reset();
        effects.push_back(CloseDialog{});
    }
    std::optional<std::size_t> stopped;
    if (writing_) {
        stopped = writing_->index;
        std::error_code ignored;
        // The file leaves the disk now, but its object is held under the write's id until
        // printed() comes for it. A failed removal is ignored.
        platform::removeFile(writing_->file->path(), ignored);
        orphans_.emplace(writing_->id, std::move(writing_->file));
        writing_.reset();
    } else if (job_ && !job_->ending) {
        // A print that failed just before is the one the page's end stopped, not the next.
        if (job_->failed && *job_->failed + 1 == job_->next) {
            stopped = job_->failed;
        } else if (job_->next < job_->plan.names.size()) {
            stopped = job_->next;
        }
    }
    if (stopped && job_) {
        const Job& job = *job_;
        // Copied out of the job, which is dropped below, so that a later page can still ask for
        // it.
        interrupted_ = Interrupted{job.reports[*stopped], job.plan.names[*stopped], job.saved, job.plan.names.size()};
        std::cerr << "belmora-trial: the page stopped while " << interrupted_->file
                  << " was being saved; it was not saved\n";
    }
    job_.reset();
    return effects;
}

void PdfProtocol::tellInterrupted(ReplyId reply, Effects& effects) {
    if (!interrupted_) {
        effects.push_back(Reply{reply, answer("none")});
        return;
    }
    // Taken out before answering, so an interruption is told once; the next request gets "none".
    const Interrupted told = std::move(*interrupted_);
    interrupted_.reset();
    // The report is told by the period it names: a month's by its month, an annual one by its year.
    const bool annual = !told.report.year.empty();
    effects.push_back(
        Reply{reply, answer("interrupted", {{annual ? "year" : "month", annual ? told.report.year : told.report.month},
                                            {"company", told.report.company},
                                            {"site", told.report.site},
                                            {"file", told.file},
                                            {"saved", told.saved},
                                            {"total", told.total}})});
}

}  // namespace belmora::saving
