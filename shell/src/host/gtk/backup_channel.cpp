/*
 * Turns the backup protocol's decisions into work on the web view, the workers and the desktop.
 * Page messages, job results and download events are fed to protocol_, which answers with a list
 * of effects; apply carries them out, and what they lead to comes back the same way. At most one
 * download is tracked at a time, in download_, with its target in destination_. File requests from
 * the engine bypass the protocol's effects and are answered straight from a worker's result.
 */
#include "host/gtk/backup_channel.h"

#include <gdk/gdk.h>
#include <gio/gio.h>

#include <memory>
#include <utility>

namespace belmora::host::gtk {

// protocol_ reads the profile parameter that profile_ later moves from, so the class must declare
// protocol_ before profile_.
BackupChannel::BackupChannel(WebKitWebView* view, WebKitUserContentManager* contentManager, std::string profile)
    : view_(view),
      protocol_(profile),
      channel_(contentManager, "belmoraBackup",
               [this](ScriptChannel::ReplyId reply, const saving::PageValue& message) {
                   apply(protocol_.receive(reply, message));
               }),
      profile_(std::move(profile)) {}

BackupChannel::~BackupChannel() {
    abandon();
    releaseDownload(true);  // no handler of the download outlives the channel
}

void BackupChannel::apply(saving::BackupProtocol::Effects effects) {
    using Protocol = saving::BackupProtocol;
    for (Protocol::Effect& effect : effects) {
        if (auto* reply = std::get_if<Protocol::Reply>(&effect)) {
            channel_.answer(reply->to, std::move(reply->answer));
        } else if (auto* start = std::get_if<Protocol::StartJob>(&effect)) {
            startJob(std::move(start->job));
        } else if (std::holds_alternative<Protocol::CancelJobs>(effect)) {
            workers_.cancelAll();
        } else if (const auto* release = std::get_if<Protocol::ReleaseDownload>(&effect)) {
            releaseDownload(release->cancel);
        } else if (const auto* open = std::get_if<Protocol::OpenFolder>(&effect)) {
            // Opening a folder gives its result at once, so apply calls itself here; the nested
            // effects run before the rest of this list.
            apply(protocol_.folderOpened(open->to, openFolder(open->path)));
        } else if (const auto* download = std::get_if<Protocol::StartDownload>(&effect)) {
            startDownload(download->address, download->destination);
        } else if (std::holds_alternative<Protocol::BecameIdle>(effect)) {
            // The list is emptied before the calls, so a waiter that calls whenIdle again adds to
            // a fresh list, not the one being walked.
            for (auto& waiter : std::exchange(idleWaiters_, {})) waiter();
        }
    }
}

// The job and its result are plain data: the worker may free them.
void BackupChannel::startJob(saving::BackupJob job) {
    auto result = std::make_shared<saving::BackupJobResult>();
    // The work captures its inputs by value and does not touch the channel; only the completion
    // uses this, after the work has filled the shared result.
    workers_.run(
        [result, job = std::move(job), profile = profile_, checks = protocol_.checks()](
            const saving::CancelCheck& cancelled) { *result = saving::runBackupJob(profile, *checks, job, cancelled); },
        [this, result] { apply(protocol_.jobDone(std::move(*result))); });
}

// The destination is set once the engine asks for it (the export's handler asks this
// channel first): set earlier, it would wait for ever.
void BackupChannel::startDownload(const std::string& address, const std::string& destination) {
    ErrorHolder error;
    destination_.reset(g_filename_to_uri(destination.c_str(), nullptr, error.out()));
    if (!destination_) {
        // Reported as a failure followed by the finish, the same order in which the engine's two
        // signals arrive.
        protocol_.downloadFailed(error.message());
        apply(protocol_.downloadFinished());
        return;
    }
    download_.reset(webkit_web_view_download_uri(view_, address.c_str()));
    g_signal_connect(download_.get(), "failed", G_CALLBACK(onDownloadFailed), this);
    g_signal_connect(download_.get(), "finished", G_CALLBACK(onDownloadFinished), this);
}

bool BackupChannel::takeDownload(WebKitDownload* download) {
    if (!download_ || download_.get() != download) return false;
    // Without this the engine fails a download whose destination file already exists.
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, destination_.get());
    return true;
}

void BackupChannel::onDownloadFailed(WebKitDownload* download, GError* error, gpointer self) {
    auto& channel = *static_cast<BackupChannel*>(self);
    // Only noted here; the effects wait for onDownloadFinished.
    if (channel.download_.get() == download) channel.protocol_.downloadFailed(error->message);
}

// "finished" follows "failed" as well.
void BackupChannel::onDownloadFinished(WebKitDownload* download, gpointer self) {
    auto& channel = *static_cast<BackupChannel*>(self);
    if (channel.download_.get() != download) return;
    g_signal_handlers_disconnect_by_data(download, self);
    // Cleared before apply, since the effects may start another download, which a later reset
    // would drop.
    channel.download_.reset();
    channel.apply(channel.protocol_.downloadFinished());
}

void BackupChannel::releaseDownload(bool cancel) {
    // Moving the handle out first leaves download_ empty, and disconnecting before the cancel
    // keeps the resulting signals from reaching the protocol.
    const GObjectPtr<WebKitDownload> download = std::move(download_);
    if (!download) return;
    g_signal_handlers_disconnect_by_data(download.get(), this);
    if (cancel) webkit_download_cancel(download.get());
}

void BackupChannel::serveFile(WebKitURISchemeRequest* request, const std::string& name) {
    auto result = std::make_shared<saving::BackupJobResult>();
    saving::BackupJob job{0, saving::BackupJob::Work::read};
    job.name = name;
    // Held until answered; the work's end is a copyable function.
    const std::shared_ptr<WebKitURISchemeRequest> held(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)),
                                                       [](WebKitURISchemeRequest* owned) { g_object_unref(owned); });
    workers_.run(
        [result, job = std::move(job), profile = profile_, checks = protocol_.checks()](
            const saving::CancelCheck& cancelled) { *result = saving::runBackupJob(profile, *checks, job, cancelled); },
        [result, held] {
            // An unsuccessful read still gets a body: the failure text, or a fixed message when it
            // was cancelled without one. Both go out as 404.
            const bool found = result->failure.empty() && !result->cancelled;
            // The text moves into the bytes the engine reads, never copied.
            auto* text = new std::string(found ? std::move(result->content)
                                               : (result->failure.empty() ? "中止しました" : result->failure));
            // The bytes own the string and the stream holds the bytes, so the text lives until the
            // engine has let go of the stream.
            GBytesPtr bytes(g_bytes_new_with_free_func(
                text->data(), text->size(), [](gpointer owned) { delete static_cast<std::string*>(owned); }, text));
            GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
            GObjectPtr<WebKitURISchemeResponse> reply(
                webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(bytes.get()))));
            webkit_uri_scheme_response_set_status(reply.get(), found ? 200 : 404, nullptr);
            webkit_uri_scheme_response_set_content_type(reply.get(),
                                                        found ? "application/json" : "text/plain; charset=utf-8");
            webkit_uri_scheme_request_finish_with_response(held.get(), reply.get());
        });
}

// Runs done at once when the protocol is not busy, else keeps it for the next BecameIdle effect;
// abandon() drops it uncalled.
void BackupChannel::whenIdle(std::function<void()> done) {
    if (!protocol_.busy()) {
        done();
        return;
    }
    idleWaiters_.push_back(std::move(done));
}

// The pages are not answered: the window is closing.
void BackupChannel::abandon() {
    // Cleared first, so a BecameIdle among the effects calls no waiter.
    idleWaiters_.clear();
    apply(protocol_.abandon());
}

void BackupChannel::pageGone() {
    channel_.forgetAll();
    apply(protocol_.pageGone());
}

// Answers why the folder could not be opened, or nothing.
std::string BackupChannel::openFolder(const std::string& path) const {
    ErrorHolder error;
    const GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, error.out()));
    if (!uri) return std::string("バックアップのフォルダを開けません（") + error.message() + "）";
    // With a record file set, the folder's address is written there and no file manager is
    // started.
    if (!openedFolderRecord_.empty()) {
        return g_file_set_contents(openedFolderRecord_.c_str(), uri.get(), -1, error.out()) ? "" : error.message();
    }
    const GObjectPtr<GdkAppLaunchContext> launch(gdk_display_get_app_launch_context(gdk_display_get_default()));
    if (!g_app_info_launch_default_for_uri(uri.get(), G_APP_LAUNCH_CONTEXT(launch.get()), error.out())) {
        return std::string("ファイルマネージャーでフォルダを開けませんでした: ") + path + "（" + error.message() + "）";
    }
    return {};
}

}  // namespace belmora::host::gtk
