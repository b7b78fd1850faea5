// The backups of the store, for the pages: the script message channel "belmoraBackup".
// The pages build a backup's file (the export format) and hand it over; the shell names
// it, writes it into the profile's backups folder and applies the keep rules (see
// saving/backups.h). A page never names a path: it asks for the list, and for one
// backup by its listed name.
//
// The page's requests, each answered with an object whose `outcome` says how it went:
//   { request: 'state' }
//       -> 'ready' { dailyDue, failure, backups: [{ name, kind: 'daily' | 'import', time:
//          'YYYY-MM-DDTHH:MM:SS' (local), size, documents (a number, or null), readable }] }
//          `failure`: why the last backup of this run could not be written, until one is;
//          also why the folder is refused. `dailyDue`: no daily backup of today yet.
//   { request: 'begin', kind: 'daily' | 'import' }
//       -> 'ready' { name } | 'skipped' (a daily backup is being written) | 'failed' { message }
//          `name`: the name the page gives the download of its file (a blob address,
//          clicked as a link with this name as its download attribute)
//   { request: 'finish', name }  asked once the download is started
//       -> 'saved' { name } | 'skipped' (a daily backup of today exists) | 'failed' { message }
//   { request: 'abandon' }       -> 'ready'   the backup begun is dropped
//   { request: 'read', name }   -> 'ready' { text } | 'failed' { message }
//   { request: 'open-folder' }  -> 'opened' | 'failed' { message }
// The file comes as a download (a page's message carries text, and slowly) into a
// temporary folder that only this user can enter, and is then written into the backups
// folder; files are written and read on a worker thread, so that the window stays
// responsive.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "glib_ownership.h"
#include "saving/backups.h"

#include <memory>
#include <optional>
#include <string>

namespace belmora::host::gtk {

class BackupChannel {
public:
    // `profile` is the web view's profile folder, which holds the backups folder.
    explicit BackupChannel(std::string profile);
    BackupChannel(const BackupChannel&) = delete;
    BackupChannel& operator=(const BackupChannel&) = delete;

    void attach(WebKitUserContentManager* contentManager);
    // Takes the download a page started of the backup it has begun (by the name given at
    // its beginning), answering whether it did; other downloads are the user's exports.
    bool takeDownload(WebKitDownload* download, const char* suggestedName);
    // For tests under automation: "open the folder" writes the folder's address into
    // this file instead of starting the file manager.
    void recordOpenedFolderIn(std::string file) { openedFolderRecord_ = std::move(file); }

    struct Reply;
    struct Work;

private:
    static gboolean onMessage(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer self);
    static void onWorkDone(GObject*, GAsyncResult* result, gpointer);

    void answerState(const std::shared_ptr<Reply>& reply) const;
    void begin(JSCValue* message, const std::shared_ptr<Reply>& reply);
    void abandon(const std::shared_ptr<Reply>& reply);
    void dropPending();
    void finishPending(JSCValue* message, const std::shared_ptr<Reply>& reply);
    static void onDownloadFailed(WebKitDownload* download, GError* error, gpointer self);
    static void onDownloadFinished(WebKitDownload* download, gpointer self);
    void writeDownloaded();
    void read(JSCValue* message, const std::shared_ptr<Reply>& reply);
    void openFolder(const std::shared_ptr<Reply>& reply) const;
    void finish(Work& work);

    // The backup the page has begun, until its downloaded file goes to the worker.
    struct Pending {
        saving::BackupKind kind;
        std::string downloadName;
        std::shared_ptr<Reply> reply{};  // the page's 'finish', once asked
        GObjectPtr<WebKitDownload> download{};
        bool downloaded = false;
        std::string failure{};
        std::string folder{};  // the temporary folder and file it is downloaded into
        std::string file{};
    };

    std::string profile_;
    std::optional<Pending> pending_;
    std::string failure_;
    bool writing_ = false;
    std::string openedFolderRecord_;
};

}  // namespace belmora::host::gtk
