/*
 * Turns a page's backup requests, and the news of downloads and jobs, into effects (replies,
 * downloads, jobs) handed back for the caller to carry out. A backup goes from begin, which names
 * it, through finish, which reserves a file and asks for the download, and downloadFinished, which
 * makes a write job, to jobDone, which answers the page. pending_ holds the backup up to that job,
 * writing_ and jobs_ from there on. runBackupJob does a job's folder work without touching this
 * state.
 */
#include "saving/backup_protocol.h"

#include "config.h"
#include "glib_ownership.h"

#include <glib.h>

#include <iostream>
#include <utility>

namespace belmora::saving {
namespace {

std::string isoTime(const LocalTime& time) {
    // Padded with zeros and without a zone, such as 2024-03-05T07:08:09.
    const GCharPtr text(g_strdup_printf("%04d-%02d-%02dT%02d:%02d:%02d", time.year, time.month, time.day, time.hour,
                                        time.minute, time.second));
    return text.get();
}

// kindNamed reads these names back, so the two must change together.
const char* kindName(BackupKind kind) {
    switch (kind) {
        case BackupKind::daily:
            return "daily";
        case BackupKind::close:
            return "close";
        case BackupKind::beforeImport:
            break;
    }
    return "import";
}

// Any other name, the empty one included, answers none, and begin then refuses the request.
std::optional<BackupKind> kindNamed(const std::string& name) {
    if (name == "daily") return BackupKind::daily;
    if (name == "close") return BackupKind::close;
    if (name == "import") return BackupKind::beforeImport;
    return std::nullopt;
}

// The member's text when it is one and holds no NUL, which a file name would end at.
std::optional<std::string> wholeText(const PageValue& message, const char* name) {
    auto text = message.textOf(name);
    if (text && text->find('\0') != std::string::npos) return std::nullopt;
    return text;
}

// The "documents" member is present even without a count, then as an empty value. The size goes
// over as a double, which is exact for whole numbers up to 2^53.
PageValue entryValue(const BackupEntry& entry) {
    return PageValue::object({
        {"name", entry.name},
        {"kind", kindName(entry.kind)},
        {"time", isoTime(entry.time)},
        {"size", static_cast<double>(entry.size)},
        {"documents", entry.documents ? PageValue(static_cast<double>(*entry.documents)) : PageValue()},
        {"readable", entry.readable},
    });
}

// Errors are passed over because the file may be gone already: a job and abandon can both remove
// the same one. An empty path means that none was reserved.
void removeFile(const std::string& path) {
    std::error_code ignored;
    if (!path.empty()) platform::removeFile(path, ignored);
}

}  // namespace

// What the work needs comes in the job, and its outcome, failures included, goes into the result.
// The id is carried over so that jobDone can find the reply that waits.
BackupJobResult runBackupJob(const std::string& profile, BackupChecks& checks, const BackupJob& job,
                             const CancelCheck& cancelled) {
    BackupJobResult result{job.id};
    try {
        // Opened inside the try, so that a folder that cannot be used ends as a failure in the
        // result.
        BackupFolder folder(profile);
        switch (job.work) {
            case BackupJob::Work::list:
                result.entries = folder.list(&checks, cancelled);
                break;
            case BackupJob::Work::read:
                result.content = folder.read(job.name, cancelled);
                break;
            case BackupJob::Work::write:
                result.name = folder.adopt(job.kind, job.time, job.incoming, &checks, cancelled);
                break;
        }
    } catch (const Cancelled&) {
        result.cancelled = true;
    } catch (const SaveError& error) {
        // This text reaches the page as it is; other exceptions get a sentence around theirs
        // below.
        result.failure = error.what();
    } catch (const std::exception& error) {
        result.failure = std::string(job.work == BackupJob::Work::read ? "バックアップを読めませんでした（"
                                                                       : "バックアップを保存できませんでした（") +
                         error.what() + "）";
    }
    // The reserved file is gone once the write has ended (adopt removes it; a folder that
    // could not be opened did not).
    if (job.work == BackupJob::Work::write) removeFile(job.incoming);
    return result;
}

BackupProtocol::BackupProtocol(std::string profile, std::function<LocalTime()> now)
    : profile_(std::move(profile)), now_(std::move(now)) {
    // No backup of this run is under way yet: whatever a backup of an earlier run left in
    // the folder (the program ended while it was written) is removed now.
    try {
        if (const std::size_t removed = BackupFolder(profile_).removeLeftovers(); removed > 0) {
            std::cerr << "belmora-trial: backups: removed " << removed
                      << " file(s) of a backup that was not finished\n";
        }
    } catch (const SaveError& error) {
        // Logged and no more: requests that need the folder open it anew and tell the page
        // themselves.
        std::cerr << "belmora-trial: backups: " << error.what() << '\n';
    }
}

// A reply comes at once in the effects or later under the same ReplyId: list and read are answered
// by jobDone, and open-folder by folderOpened once the folder was handed over for opening.
BackupProtocol::Effects BackupProtocol::receive(ReplyId reply, const PageValue& message) {
    Effects effects;
    // A missing request becomes the empty string and ends in the last branch as unknown.
    const std::string request = wholeText(message, "request").value_or("");
    if (request == "state") {
        answerState(reply, effects);
    } else if (request == "list") {
        start({0, BackupJob::Work::list}, reply, effects);
    } else if (request == "begin") {
        begin(reply, message, effects);
    } else if (request == "finish") {
        finishPending(reply, message, effects);
    } else if (request == "abandon") {
        // A backup already taken goes on and still answers its finish. One not yet taken has
        // neither a download nor a reserved file, so forgetting it is enough.
        if (pending_ && !pending_->taken) pending_.reset();
        effects.push_back(Reply{reply, answer("ready")});
    } else if (request == "read") {
        const auto name = wholeText(message, "name");
        if (!name) {
            fail(reply, "バックアップの名前が正しくありません。", effects);
        } else {
            BackupJob job{0, BackupJob::Work::read};
            job.name = *name;
            start(std::move(job), reply, effects);
        }
    } else if (request == "open-folder") {
        openFolder(reply, effects);
    } else {
        fail(reply, "不明な要求です。", effects);
    }
    return effects;
}

// Reads the folder's names only: the list's reading through of each file is left to the
// data page's 'list'.
void BackupProtocol::answerState(ReplyId reply, Effects& effects) {
    // The last backup's failure is reported until a backup succeeds, unless the folder itself
    // cannot be read now.
    std::string failure = failure_;
    bool due = false;
    try {
        due = dailyBackupDue(BackupFolder(profile_).names(), now_());
    } catch (const SaveError& error) {
        failure = error.what();
    }
    // True for the first state request of the run alone, even when reading the folder failed.
    const bool startOfRun = !stateAnswered_;
    stateAnswered_ = true;
    effects.push_back(
        Reply{reply, answer("ready", {{"dailyDue", due}, {"startOfRun", startOfRun}, {"failure", failure}})});
}

// Busy lasts from finish, when the download is taken, to the end of the write job. A backup merely
// begun does not count, so the next begin may replace it.
bool BackupProtocol::busy() const {
    return writing_ || (pending_ && pending_->taken && !pending_->downloaded);
}

void BackupProtocol::begin(ReplyId reply, const PageValue& message, Effects& effects) {
    const auto kind = kindNamed(wholeText(message, "kind").value_or(""));
    if (!kind) {
        fail(reply, "バックアップの種類が正しくありません。", effects);
        return;
    }
    if (busy()) {
        // A daily or closing backup asked for again (by the next page) while one is written.
        if (*kind != BackupKind::beforeImport) {
            effects.push_back(Reply{reply, answer("skipped")});
        } else {
            fail(reply, "前のバックアップの保存がまだ終わっていません。少し待ってからやり直してください。", effects);
        }
        return;
    }
    // A backup the page began and never finished (it was left) is dropped.
    dropPending(effects);
    // The random name ties a later finish to this begin: finishPending refuses any other, such as
    // that of a backup dropped since.
    const GCharPtr id(g_uuid_string_random());
    pending_.emplace(Pending{*kind, std::string("belmora-backup-") + id.get() + ".json"});
    effects.push_back(Reply{reply, answer("ready", {{"name", pending_->downloadName}})});
}

void BackupProtocol::dropPending(Effects& effects) {
    if (!pending_) return;
    // Before finish there is no download to release. The flag is true while the download has not
    // ended.
    if (pending_->taken) effects.push_back(ReleaseDownload{!pending_->downloaded});
    removeFile(pending_->incoming);
    pending_.reset();
}

// Records the reason and sends nothing. downloadFinished must follow a failed download too: it
// sends the answer, and until then busy() stays true. The first reason is kept if several come.
void BackupProtocol::downloadFailed(const std::string& message) {
    if (pending_ && pending_->taken && pending_->failure.empty()) {
        pending_->failure = "バックアップを保存できませんでした（ファイルを受け取れません: " + message + "）";
    }
}

BackupProtocol::Effects BackupProtocol::downloadFinished() {
    Effects effects;
    // A second call, or one after the backup was dropped, has no effect.
    if (!pending_ || !pending_->taken || pending_->downloaded) return effects;
    pending_->downloaded = true;
    writeDownloaded(effects);
    return effects;
}

// The page's file is downloaded from its address into a hidden file reserved in the
// backups folder, so that no other file can take its name; the download replaces it.
void BackupProtocol::finishPending(ReplyId reply, const PageValue& message, Effects& effects) {
    const auto address = wholeText(message, "address");
    // A missing name compares unequal and is refused like a wrong one. A second finish for the
    // same backup is refused too, and the first keeps its reply.
    if (!pending_ || pending_->finish || wholeText(message, "name") != pending_->downloadName || !address ||
        !isApplicationBlobAddress(*address)) {
        fail(reply, "バックアップの内容が正しく渡されていません。", effects);
        return;
    }
    pending_->finish = reply;
    pending_->taken = true;
    try {
        pending_->incoming = BackupFolder(profile_).reserveIncoming();
    } catch (const SaveError& error) {
        // No download was started, so no downloadFinished will come: the failure is answered here.
        pending_->failure = error.what();
        writeDownloaded(effects);
        return;
    }
    effects.push_back(StartDownload{*address, pending_->incoming});
}

// The downloaded file is checked and named by a job.
void BackupProtocol::writeDownloaded(Effects& effects) {
    // Moved out and reset first, so that busy() no longer counts this backup when notifyIfIdle
    // asks.
    Pending pending = std::move(*pending_);
    pending_.reset();
    if (!pending.failure.empty()) {
        removeFile(pending.incoming);
        // Kept beyond this reply, for later state and list answers.
        failure_ = pending.failure;
        fail(*pending.finish, pending.failure, effects);
        notifyIfIdle(effects);
        return;
    }
    // The backup's time is that of the download's end, not of begin.
    BackupJob job{0, BackupJob::Work::write, pending.kind, now_()};
    job.incoming = pending.incoming;
    writing_ = start(std::move(job), *pending.finish, effects);
}

// The id 0 the callers put in is a placeholder, replaced here by the next number.
std::uint64_t BackupProtocol::start(BackupJob job, ReplyId reply, Effects& effects) {
    const std::uint64_t id = job.id = nextJob_++;
    // Recorded before the job is moved into the effect, which takes the path along; abandon needs
    // that path to remove the file.
    jobs_.emplace(id, Running{reply, job.work, job.incoming});
    effects.push_back(StartJob{std::move(job)});
    return id;
}

BackupProtocol::Effects BackupProtocol::jobDone(BackupJobResult result) {
    Effects effects;
    const auto found = jobs_.find(result.id);
    // A job that is not known, or was answered already, is ignored.
    if (found == jobs_.end()) return effects;
    const Running job = std::move(found->second);
    jobs_.erase(found);
    // Cleared before notifyIfIdle below, which would otherwise still find a backup under way.
    if (writing_ == result.id) writing_.reset();
    if (result.cancelled || job.abandoned) return effects;  // the window is closing
    switch (job.work) {
        case BackupJob::Work::list: {
            // A folder that cannot be used lists nothing and says why.
            PageValue::List backups;
            for (const BackupEntry& entry : result.entries) backups.push_back(entryValue(entry));
            // The listing's own failure goes first; without one, that of the last backup is told.
            effects.push_back(
                Reply{job.reply, answer("ready", {{"failure", result.failure.empty() ? failure_ : result.failure},
                                                  {"backups", std::move(backups)}})});
            return effects;
        }
        case BackupJob::Work::read:
            if (!result.failure.empty()) fail(job.reply, result.failure, effects);
            else effects.push_back(Reply{job.reply, answer("ready", {{"text", std::move(result.content)}})});
            return effects;
        case BackupJob::Work::write:
            break;
    }
    // Just write jobs come this far; listing and reading leave busy() and failure_ as they were.
    if (!result.failure.empty()) {
        failure_ = result.failure;
        fail(job.reply, result.failure, effects);
    } else if (result.name.empty()) {
        // An empty name without a failure means that no backup was kept. An earlier failure_
        // stays.
        effects.push_back(Reply{job.reply, answer("skipped")});
    } else {
        failure_.clear();
        effects.push_back(Reply{job.reply, answer("saved", {{"name", result.name}})});
    }
    notifyIfIdle(effects);
    return effects;
}

void BackupProtocol::openFolder(ReplyId reply, Effects& effects) const {
    try {
        // The reply waits: its id goes along in the effect and is answered through folderOpened.
        effects.push_back(OpenFolder{reply, BackupFolder(profile_).path()});
    } catch (const SaveError& error) {
        std::cerr << "belmora-trial: backups: " << error.what() << '\n';
        effects.push_back(Reply{reply, answer("failed", {{"message", error.what()}})});
    }
}

BackupProtocol::Effects BackupProtocol::folderOpened(ReplyId reply, const std::string& failure) {
    Effects effects;
    if (failure.empty()) effects.push_back(Reply{reply, answer("opened")});
    else fail(reply, failure, effects);
    return effects;
}

BackupProtocol::Effects BackupProtocol::pageGone() {
    Effects effects;
    // A backup whose finish has come is carried through even though its page is gone; one merely
    // begun can get no content any more.
    if (pending_ && !pending_->finish) {
        dropPending(effects);
        notifyIfIdle(effects);
    }
    return effects;
}

// The download is cancelled and the jobs are told to stop; the reserved file goes at once
// (a job that had named it already has made a whole backup of it).
BackupProtocol::Effects BackupProtocol::abandon() {
    Effects effects;
    dropPending(effects);
    // The entries stay in jobs_, so that a result arriving late is recognised by jobDone and
    // dropped without a reply.
    for (auto& [id, job] : jobs_) job.abandoned = true;
    if (!jobs_.empty()) effects.push_back(CancelJobs{});
    if (writing_) {
        // The job may remove the same file when it ends, which does no harm.
        if (const auto writing = jobs_.find(*writing_); writing != jobs_.end()) removeFile(writing->second.incoming);
        writing_.reset();
    }
    return effects;
}

// Callers reset pending_ or writing_ first, or the backup just ended would still count as busy.
void BackupProtocol::notifyIfIdle(Effects& effects) const {
    if (!busy()) effects.push_back(BecameIdle{});
}

// Logs and answers but leaves failure_ alone: a refused request is not a failed backup, and
// callers set it where one failed.
void BackupProtocol::fail(ReplyId reply, const std::string& message, Effects& effects) {
    std::cerr << "belmora-trial: backups: " << message << '\n';
    effects.push_back(Reply{reply, answer("failed", {{"message", message}})});
}

}  // namespace belmora::saving
