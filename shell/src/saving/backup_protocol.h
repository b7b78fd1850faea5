// The pages' requests about the backups of the store (the script message channel
// "belmoraBackup"), as a state machine free of any window system or web engine: requests
// come in as PageValues, and what is to be done comes out as effects (answers to the
// pages, work for a worker thread, the download to take in or drop) that the window host
// carries out. The pages build a backup's file (the export format) as a Blob and give its
// address; the host downloads it, and this part names it, takes it into the profile's
// backups folder and applies the keep rules (see saving/backups.h). A page never names a path: it asks for the state or
// the list, and for one backup by its listed name.
//
// The page's requests, each answered with an object whose `outcome` says how it went:
//   { request: 'state' }
//       -> 'ready' { dailyDue, startOfRun, failure }
//          `dailyDue`: no daily backup of today yet. `startOfRun`: this is the first state
//          asked in this run of the program. `failure`: why the last backup of this run
//          could not be written, until one is; also why the folder is refused.
//   { request: 'list' }
//       -> 'ready' { failure, backups: [{ name, kind: 'daily' | 'close' | 'import', time:
//          'YYYY-MM-DDTHH:MM:SS' (local), size, documents (a number, or null), readable }] }
//          `readable`: a whole file of the export format, UTF-8 throughout, as a restore
//          reads it (each file is read through once while it stays unchanged)
//   { request: 'begin', kind: 'daily' | 'close' | 'import' }
//       -> 'ready' { name } | 'skipped' (a backup is being written) | 'failed' { message }
//          `name`: the backup begun, which its 'finish' names
//   { request: 'finish', name, address }  `address`: the blob address of the file, which
//          the page keeps valid until answered
//       -> 'saved' { name } | 'skipped' (a daily backup of today exists) | 'failed' { message }
//   { request: 'abandon' }       -> 'ready'   the backup begun is dropped
//   { request: 'read', name }   -> 'ready' { text } | 'failed' { message }
//   { request: 'open-folder' }  -> 'opened' | 'failed' { message }
// Texts are taken whole: a text holding a NUL is refused, never cut at it.
//
// The file comes as a download that the host starts from the address (a page's message
// carries text, and slowly; and a download the page started itself, as a link's click,
// would cancel a navigation the user has just begun) straight into a hidden file of the
// backups folder, which becomes the backup once it is whole: no copy
// of the office is ever written outside the profile. Files are checked, read and named by
// jobs on worker threads (runBackupJob), so that the window stays responsive; a job holds
// plain data only. Closing the window waits while busy() within its bound or abandons
// what is under way, leaving none of its files; what a program that ended all the same
// left is removed when the protocol next opens the folder.
#pragma once

#include "saving/backups.h"
#include "saving/page_value.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace belmora::saving {

// The id the host gives a page's request, which its answer is sent back with.
using ReplyId = std::uint64_t;

// A list, read or write on a worker thread.
struct BackupJob {
    enum class Work { list, read, write };
    std::uint64_t id = 0;
    Work work = Work::list;
    BackupKind kind = BackupKind::daily;
    LocalTime time{};        // write: when the backup was asked for
    std::string name{};      // read: the listed name
    std::string incoming{};  // write: the reserved file the backup was downloaded into
};

struct BackupJobResult {
    std::uint64_t id = 0;
    std::string name{};  // write: the new backup's name ('' when none was due)
    std::string content{};
    std::vector<BackupEntry> entries{};
    std::string failure{};
    bool cancelled = false;
};

// Does the job on the calling (worker) thread; touches nothing but the profile's backups
// folder and `checks`, which is safe to share. A write's reserved file is gone afterwards.
BackupJobResult runBackupJob(const std::string& profile, BackupChecks& checks, const BackupJob& job,
                             const CancelCheck& cancelled);

class BackupProtocol {
public:
    // Answer the page's request `to`.
    struct Reply {
        ReplyId to;
        PageValue answer;
    };
    // Run the job on a worker thread (with `checks()`), then hand its result to jobDone().
    struct StartJob {
        BackupJob job;
    };
    // Tell every job under way to stop; their results are ignored.
    struct CancelJobs {};
    // Forget the download taken in (and cancel it when `cancel`): its backup is dropped.
    struct ReleaseDownload {
        bool cancel;
    };
    // Open the folder in the desktop's file manager, then tell folderOpened().
    struct OpenFolder {
        ReplyId to;
        std::string path;
    };
    // Nothing is being taken in or written any more: whoever waits for that may go on.
    struct BecameIdle {};
    // Download the page's file at `address` into `destination`, then tell downloadFailed()
    // and downloadFinished().
    struct StartDownload {
        std::string address;
        std::string destination;
    };
    using Effect = std::variant<Reply, StartJob, CancelJobs, ReleaseDownload, OpenFolder, BecameIdle, StartDownload>;
    using Effects = std::vector<Effect>;

    // `profile` is the web view's profile folder, which holds the backups folder. What an
    // interrupted backup of an earlier run left there is removed now.
    explicit BackupProtocol(std::string profile, std::function<LocalTime()> now = localTimeNow);

    Effects receive(ReplyId reply, const PageValue& message);
    // The download started failed (`finished` follows), or has ended.
    void downloadFailed(const std::string& message);
    Effects downloadFinished();
    Effects jobDone(BackupJobResult result);
    // The folder was opened, or not, for the reason `failure`.
    Effects folderOpened(ReplyId reply, const std::string& failure);
    // The page's process has gone: a backup begun that no page can finish any more is dropped.
    Effects pageGone();
    // Drops what is under way, leaving none of its files; the pages are not answered (the
    // window is closing).
    Effects abandon();

    // Whether a backup is being taken in or written.
    bool busy() const;
    const std::shared_ptr<BackupChecks>& checks() const { return checks_; }

private:
    // The backup the page has begun, until its downloaded file goes to a job.
    struct Pending {
        BackupKind kind;
        std::string downloadName;
        std::optional<ReplyId> finish{};  // the page's 'finish', once asked
        bool taken = false;               // its download is being taken in
        bool downloaded = false;
        std::string failure{};   // what the page is told, when the file could not be taken in
        std::string incoming{};  // the hidden file of the backups folder it is downloaded into
    };
    struct Running {
        ReplyId reply;
        BackupJob::Work work;
        std::string incoming;
        bool abandoned = false;
    };

    void answerState(ReplyId reply, Effects& effects);
    void begin(ReplyId reply, const PageValue& message, Effects& effects);
    void finishPending(ReplyId reply, const PageValue& message, Effects& effects);
    void openFolder(ReplyId reply, Effects& effects) const;
    void writeDownloaded(Effects& effects);
    void dropPending(Effects& effects);
    std::uint64_t start(BackupJob job, ReplyId reply, Effects& effects);
    void notifyIfIdle(Effects& effects) const;
    void fail(ReplyId reply, const std::string& message, Effects& effects);

    std::string profile_;
    std::function<LocalTime()> now_;
    std::shared_ptr<BackupChecks> checks_ = std::make_shared<BackupChecks>();
    std::optional<Pending> pending_;
    std::optional<std::uint64_t> writing_;  // the job checking and naming a backup
    std::map<std::uint64_t, Running> jobs_;
    std::uint64_t nextJob_ = 1;
    std::string failure_;
    bool stateAnswered_ = false;
};

}  // namespace belmora::saving
