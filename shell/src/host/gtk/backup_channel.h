// The backups of the store, for the pages: the script message channel "belmoraBackup".
// The pages build a backup's file (the export format) and hand it over; the shell names
// it, takes it into the profile's backups folder and applies the keep rules (see
// saving/backups.h). A page never names a path: it asks for the state or the list, and
// for one backup by its listed name.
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
//          `name`: the name the page gives the download of its file (a blob address,
//          clicked as a link with this name as its download attribute)
//   { request: 'finish', name }  asked once the download is started
//       -> 'saved' { name } | 'skipped' (a daily backup of today exists) | 'failed' { message }
//   { request: 'abandon' }       -> 'ready'   the backup begun is dropped
//   { request: 'read', name }   -> 'ready' { text } | 'failed' { message }
//   { request: 'open-folder' }  -> 'opened' | 'failed' { message }
// Texts are taken whole: a text holding a NUL is refused, never cut at it.
//
// The file comes as a download (a page's message carries text, and slowly) straight into
// a hidden file of the backups folder, which becomes the backup once it is whole: no copy
// of the office is ever written outside the profile. Files are checked, read and named on
// worker threads (GTask), so that the window stays responsive; the channel owns each
// worker and its cancellable. Closing the window waits for a backup under way (whenIdle)
// within its bound or abandons it, leaving none of its files; what a program that ended
// all the same left is removed when the channel next opens the folder.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "glib_ownership.h"
#include "saving/backups.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace belmora::host::gtk {

class BackupChannel {
public:
    // `profile` is the web view's profile folder, which holds the backups folder.
    explicit BackupChannel(std::string profile);
    // Abandons what is under way and waits for the workers to end.
    ~BackupChannel();
    BackupChannel(const BackupChannel&) = delete;
    BackupChannel& operator=(const BackupChannel&) = delete;

    void attach(WebKitUserContentManager* contentManager);
    // Takes the download a page started of the backup it has begun (by the name given at
    // its beginning), answering whether it did; other downloads are the user's exports.
    bool takeDownload(WebKitDownload* download, const char* suggestedName);
    // For tests under automation: "open the folder" writes the folder's address into
    // this file instead of starting the file manager.
    void recordOpenedFolderIn(std::string file) { openedFolderRecord_ = std::move(file); }

    // Before the window closes: `done` runs once no backup is being taken in or written
    // (at once when none is); abandon() drops what is still under way, leaving none of
    // its files.
    void whenIdle(std::function<void()> done);
    void abandon();

    struct Reply;
    struct Job;

private:
    static gboolean onMessage(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer self);
    static void onDownloadFailed(WebKitDownload* download, GError* error, gpointer self);
    static void onDownloadFinished(WebKitDownload* download, gpointer self);
    static void onJobDone(GObject*, GAsyncResult* result, gpointer token);

    void answerState(const std::shared_ptr<Reply>& reply);
    void begin(JSCValue* message, const std::shared_ptr<Reply>& reply);
    void abandonBegun(const std::shared_ptr<Reply>& reply);
    void dropPending();
    void finishPending(JSCValue* message, const std::shared_ptr<Reply>& reply);
    void writeDownloaded();
    void openFolder(const std::shared_ptr<Reply>& reply) const;
    void start(std::shared_ptr<Job> job);
    void finish(Job& job, const Reply& reply);
    bool busy() const;
    void notifyIfIdle();

    // The backup the page has begun, until its downloaded file goes to the worker.
    struct Pending {
        saving::BackupKind kind;
        std::string downloadName;
        std::shared_ptr<Reply> reply{};  // the page's 'finish', once asked
        GObjectPtr<WebKitDownload> download{};
        bool downloaded = false;
        std::string failure{};   // what the page is told, when the file could not be taken in
        std::string incoming{};  // the hidden file of the backups folder it is downloaded into
    };

    std::string profile_;
    std::shared_ptr<saving::BackupChecks> checks_ = std::make_shared<saving::BackupChecks>();
    std::optional<Pending> pending_;
    std::shared_ptr<Job> writing_;            // the backup being checked and named
    std::vector<std::shared_ptr<Job>> jobs_;  // every worker under way, waited for at the end
    std::vector<std::function<void()>> idleWaiters_;
    std::string failure_;
    bool stateAnswered_ = false;
    std::string openedFolderRecord_;
    // The workers' callbacks reach the channel through this while it lives.
    std::shared_ptr<BackupChannel*> alive_ = std::make_shared<BackupChannel*>(this);
};

}  // namespace belmora::host::gtk
