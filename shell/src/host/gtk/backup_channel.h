// The backups of the store, for the pages: the script message channel "belmoraBackup",
// whose requests saving::BackupProtocol answers (see saving/backup_protocol.h). This part
// carries out what the protocol asks: it answers the pages, runs the protocol's jobs on
// worker threads, downloads the file of a backup from the address the page gave into the
// file the protocol names (the view's download, not the page's, which would cancel a
// navigation under way) and opens the backups folder in the desktop's file manager.
#pragma once

#include "host/gtk/script_channel.h"
#include "host/gtk/workers.h"
#include "saving/backup_protocol.h"

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

namespace belmora::host::gtk {

class BackupChannel {
public:
    // `profile` is the web view's profile folder, which holds the backups folder; the
    // channel is opened to the pages of `view`, whose content manager is `contentManager`.
    BackupChannel(WebKitWebView* view, WebKitUserContentManager* contentManager, std::string profile);
    // Abandons what is under way and waits for the workers to end.
    ~BackupChannel();
    BackupChannel(const BackupChannel&) = delete;
    BackupChannel& operator=(const BackupChannel&) = delete;

    // Takes the download of a backup, started here, as its destination is decided, answering
    // whether it did; other downloads are the user's exports.
    bool takeDownload(WebKitDownload* download);
    // Answers the request for a listed backup's file (belmora://app/backup-files/<name>),
    // read on a worker thread and checked as a restore reads it: the data page's worker
    // reads it so, and the page's own thread never holds the whole text. A name that is
    // not listed, or a file that cannot be restored, is answered 404 with the reason.
    void serveFile(WebKitURISchemeRequest* request, const std::string& name);
    // For tests under automation: "open the folder" writes the folder's address into
    // this file instead of starting the file manager.
    void recordOpenedFolderIn(std::string file) { openedFolderRecord_ = std::move(file); }

    // Before the window closes: `done` runs once no backup is being taken in or written
    // (at once when none is); abandon() drops what is still under way, leaving none of
    // its files.
    void whenIdle(std::function<void()> done);
    void abandon();
    // The page's process has gone: its waiting requests are dropped.
    void pageGone();

private:
    static void onDownloadFailed(WebKitDownload* download, GError* error, gpointer self);
    static void onDownloadFinished(WebKitDownload* download, gpointer self);

    void apply(saving::BackupProtocol::Effects effects);
    void startJob(saving::BackupJob job);
    void startDownload(const std::string& address, const std::string& destination);
    void releaseDownload(bool cancel);
    std::string openFolder(const std::string& path) const;

    WebKitWebView* view_;
    saving::BackupProtocol protocol_;
    ScriptChannel channel_;
    std::string profile_;
    GObjectPtr<WebKitDownload> download_;  // the backup's file, while it is taken in
    GCharPtr destination_;                 // the file:// address it goes to
    std::vector<std::function<void()>> idleWaiters_;
    std::string openedFolderRecord_;
    // Declared last, so ended first: the workers' ends call into the protocol.
    Workers workers_;
};

}  // namespace belmora::host::gtk
