#include "host/gtk/backup_channel.h"

#include "glib_ownership.h"
#include "host/gtk/script_message.h"
#include "saving/backups.h"

#include <glib/gstdio.h>

#include <gio/gio.h>

#include <condition_variable>
#include <iostream>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace belmora::host::gtk {

using ReplyPtr = Owned<WebKitScriptMessageReply, webkit_script_message_reply_unref>;

struct BackupChannel::Reply {
    ReplyPtr reply;
    GObjectPtr<JSCContext> context;
};

// A list, read or write on a worker thread: what it needs, what it found, and its end,
// which the channel waits for when it goes. The worker touches nothing but its job.
struct BackupChannel::Job {
    enum class Work { list, read, write };
    Work work;
    std::shared_ptr<Reply> reply;
    std::string profile;
    std::shared_ptr<saving::BackupChecks> checks;
    GObjectPtr<GCancellable> cancellable{g_cancellable_new()};
    saving::BackupKind kind = saving::BackupKind::daily;
    std::string name{};      // read: the listed name; write: the new backup's name ('' when none was due)
    std::string incoming{};  // write: the reserved file the backup was downloaded into
    std::string content{};
    std::vector<saving::BackupEntry> entries{};
    std::string failure{};
    bool cancelled = false;
    bool abandoned = false;  // on the main thread only: its page is not answered

    std::mutex mutex;
    std::condition_variable ended;
    bool finished = false;
};

namespace {

using TaskPtr = GObjectPtr<GTask>;
using AliveToken = std::weak_ptr<BackupChannel*>;
using JobHolder = std::shared_ptr<BackupChannel::Job>;

constexpr const char* kChannel = "belmoraBackup";

void send(const BackupChannel::Reply& reply, const Answer& answer) {
    webkit_script_message_reply_return_value(reply.reply.get(), answer.value());
}

void sendFailure(const BackupChannel::Reply& reply, const std::string& message) {
    std::cerr << "belmora-trial: backups: " << message << '\n';
    send(reply, Answer(reply.context.get(), "failed").text("message", message));
}

std::string isoTime(const saving::LocalTime& time) {
    const GCharPtr text(g_strdup_printf("%04d-%02d-%02dT%02d:%02d:%02d", time.year, time.month, time.day, time.hour,
                                        time.minute, time.second));
    return text.get();
}

const char* kindName(saving::BackupKind kind) {
    switch (kind) {
        case saving::BackupKind::daily:
            return "daily";
        case saving::BackupKind::close:
            return "close";
        case saving::BackupKind::beforeImport:
            break;
    }
    return "import";
}

std::optional<saving::BackupKind> kindNamed(const std::string& name) {
    if (name == "daily") return saving::BackupKind::daily;
    if (name == "close") return saving::BackupKind::close;
    if (name == "import") return saving::BackupKind::beforeImport;
    return std::nullopt;
}

ValuePtr entryValue(JSCContext* context, const saving::BackupEntry& entry) {
    ValuePtr object(jsc_value_new_object(context, nullptr, nullptr));
    const auto put = [&object](const char* name, const ValuePtr& value) {
        jsc_value_object_set_property(object.get(), name, value.get());
    };
    put("name", ValuePtr(jsc_value_new_string(context, entry.name.c_str())));
    put("kind", ValuePtr(jsc_value_new_string(context, kindName(entry.kind))));
    put("time", ValuePtr(jsc_value_new_string(context, isoTime(entry.time).c_str())));
    put("size", ValuePtr(jsc_value_new_number(context, static_cast<double>(entry.size))));
    put("documents", ValuePtr(entry.documents ? jsc_value_new_number(context, static_cast<double>(*entry.documents))
                                              : jsc_value_new_null(context)));
    put("readable", ValuePtr(jsc_value_new_boolean(context, entry.readable)));
    return object;
}

void removeFile(const std::string& path) {
    if (!path.empty()) g_remove(path.c_str());
}

// The job's work, on the worker thread.
void runJob(GTask* task, gpointer, gpointer data, GCancellable* cancellable) {
    BackupChannel::Job& job = **static_cast<JobHolder*>(data);
    const saving::CancelCheck cancelled = [cancellable] { return g_cancellable_is_cancelled(cancellable) != FALSE; };
    try {
        saving::BackupFolder folder(job.profile);
        switch (job.work) {
            case BackupChannel::Job::Work::list:
                job.entries = folder.list(job.checks.get(), cancelled);
                break;
            case BackupChannel::Job::Work::read:
                job.content = folder.read(job.name, cancelled);
                break;
            case BackupChannel::Job::Work::write:
                job.name = folder.adopt(job.kind, saving::localTimeNow(), job.incoming, job.checks.get(), cancelled);
                break;
        }
    } catch (const saving::Cancelled&) {
        job.cancelled = true;
    } catch (const saving::SaveError& error) {
        job.failure = error.what();
    } catch (const std::exception& error) {
        job.failure = std::string(job.work == BackupChannel::Job::Work::read ? "バックアップを読めませんでした（"
                                                                             : "バックアップを保存できませんでした（") +
                      error.what() + "）";
    }
    // The reserved file is gone once the write has ended (adopt removes it; a folder that
    // could not be opened did not).
    if (job.work == BackupChannel::Job::Work::write) removeFile(job.incoming);
    {
        const std::lock_guard lock(job.mutex);
        job.finished = true;
    }
    job.ended.notify_all();
    g_task_return_boolean(task, TRUE);
}

}  // namespace

BackupChannel::BackupChannel(std::string profile) : profile_(std::move(profile)) {
    // No backup of this run is under way yet: whatever a backup of an earlier run left in
    // the folder (the program ended while it was written) is removed now.
    try {
        if (const std::size_t removed = saving::BackupFolder(profile_).removeLeftovers(); removed > 0) {
            std::cerr << "belmora-trial: backups: removed " << removed << " file(s) of a backup that was not finished\n";
        }
    } catch (const saving::SaveError& error) {
        std::cerr << "belmora-trial: backups: " << error.what() << '\n';
    }
}

BackupChannel::~BackupChannel() {
    alive_.reset();
    abandon();
    for (const auto& job : jobs_) {
        std::unique_lock lock(job->mutex);
        job->ended.wait(lock, [&job] { return job->finished; });
        job->reply.reset();  // on the main thread, as in onJobDone
    }
}

void BackupChannel::attach(WebKitUserContentManager* contentManager) {
    g_signal_connect(contentManager, "script-message-with-reply-received::belmoraBackup", G_CALLBACK(onMessage), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(contentManager, kChannel, nullptr);
}

gboolean BackupChannel::onMessage(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer self) {
    auto& channel = *static_cast<BackupChannel*>(self);
    const auto waiting = std::make_shared<Reply>(Reply{ReplyPtr(webkit_script_message_reply_ref(reply)),
                                                       GObjectPtr<JSCContext>(JSC_CONTEXT(g_object_ref(jsc_value_get_context(message))))});
    const std::string request = wholeTextOf(message, "request").value_or("");
    if (request == "state") {
        channel.answerState(waiting);
    } else if (request == "list") {
        auto job = std::make_shared<Job>();
        job->work = Job::Work::list;
        job->reply = waiting;
        channel.start(std::move(job));
    } else if (request == "begin") {
        channel.begin(message, waiting);
    } else if (request == "finish") {
        channel.finishPending(message, waiting);
    } else if (request == "abandon") {
        channel.abandonBegun(waiting);
    } else if (request == "read") {
        const auto name = wholeTextOf(message, "name");
        if (!name) {
            sendFailure(*waiting, "バックアップの名前が正しくありません。");
            return TRUE;
        }
        auto job = std::make_shared<Job>();
        job->work = Job::Work::read;
        job->reply = waiting;
        job->name = *name;
        channel.start(std::move(job));
    } else if (request == "open-folder") {
        channel.openFolder(waiting);
    } else {
        sendFailure(*waiting, "不明な要求です。");
    }
    return TRUE;
}

// Reads the folder's names only: the list's reading through of each file is left to the
// data page's 'list'.
void BackupChannel::answerState(const std::shared_ptr<Reply>& reply) {
    JSCContext* context = reply->context.get();
    std::string failure = failure_;
    bool due = false;
    try {
        due = saving::dailyBackupDue(saving::BackupFolder(profile_).names(), saving::localTimeNow());
    } catch (const saving::SaveError& error) {
        failure = error.what();
    }
    const bool startOfRun = !stateAnswered_;
    stateAnswered_ = true;
    send(*reply, Answer(context, "ready")
                     .put("dailyDue", ValuePtr(jsc_value_new_boolean(context, due)))
                     .put("startOfRun", ValuePtr(jsc_value_new_boolean(context, startOfRun)))
                     .text("failure", failure));
}

bool BackupChannel::busy() const {
    return writing_ || (pending_ && pending_->download && !pending_->downloaded);
}

void BackupChannel::begin(JSCValue* message, const std::shared_ptr<Reply>& reply) {
    const auto kind = kindNamed(wholeTextOf(message, "kind").value_or(""));
    if (!kind) {
        sendFailure(*reply, "バックアップの種類が正しくありません。");
        return;
    }
    if (busy()) {
        // A daily or closing backup asked for again (by the next page) while one is written.
        if (*kind != saving::BackupKind::beforeImport) {
            send(*reply, Answer(reply->context.get(), "skipped"));
        } else {
            sendFailure(*reply, "前のバックアップの保存がまだ終わっていません。少し待ってからやり直してください。");
        }
        return;
    }
    // A backup the page began and never finished (it was left) is dropped.
    dropPending();
    const GCharPtr id(g_uuid_string_random());
    pending_.emplace(Pending{*kind, std::string("belmora-backup-") + id.get() + ".json"});
    send(*reply, Answer(reply->context.get(), "ready").text("name", pending_->downloadName));
}

void BackupChannel::dropPending() {
    if (!pending_) return;
    if (WebKitDownload* download = pending_->download.get()) {
        g_signal_handlers_disconnect_by_data(download, this);
        if (!pending_->downloaded) webkit_download_cancel(download);
    }
    removeFile(pending_->incoming);
    pending_.reset();
}

void BackupChannel::abandonBegun(const std::shared_ptr<Reply>& reply) {
    if (pending_ && !pending_->download) pending_.reset();
    send(*reply, Answer(reply->context.get(), "ready"));
}

bool BackupChannel::takeDownload(WebKitDownload* download, const char* suggestedName) {
    if (!pending_ || pending_->download || suggestedName == nullptr || pending_->downloadName != suggestedName) return false;
    pending_->download = GObjectPtr<WebKitDownload>(WEBKIT_DOWNLOAD(g_object_ref(download)));
    g_signal_connect(download, "failed", G_CALLBACK(onDownloadFailed), this);
    g_signal_connect(download, "finished", G_CALLBACK(onDownloadFinished), this);
    try {
        pending_->incoming = saving::BackupFolder(profile_).reserveIncoming();
    } catch (const saving::SaveError& error) {
        pending_->failure = error.what();
        webkit_download_cancel(download);
        return true;
    }
    ErrorHolder error;
    const GCharPtr uri(g_filename_to_uri(pending_->incoming.c_str(), nullptr, error.out()));
    if (!uri) {
        pending_->failure = std::string("バックアップを保存できませんでした（") + error.message() + "）";
        webkit_download_cancel(download);
        return true;
    }
    // The reserved file is there, empty, so that no other file can take its name.
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, uri.get());
    return true;
}

void BackupChannel::onDownloadFailed(WebKitDownload* download, GError* error, gpointer self) {
    auto& channel = *static_cast<BackupChannel*>(self);
    if (channel.pending_ && channel.pending_->download.get() == download && channel.pending_->failure.empty()) {
        channel.pending_->failure = std::string("バックアップを保存できませんでした（ファイルを受け取れません: ") + error->message + "）";
    }
}

// "finished" follows "failed" as well.
void BackupChannel::onDownloadFinished(WebKitDownload* download, gpointer self) {
    auto& channel = *static_cast<BackupChannel*>(self);
    if (!channel.pending_ || channel.pending_->download.get() != download) return;
    g_signal_handlers_disconnect_by_data(download, self);
    channel.pending_->downloaded = true;
    if (channel.pending_->reply) channel.writeDownloaded();
    else channel.notifyIfIdle();
}

// The page asks to finish once it has started the download; the two may end in either order.
void BackupChannel::finishPending(JSCValue* message, const std::shared_ptr<Reply>& reply) {
    if (!pending_ || pending_->reply || wholeTextOf(message, "name") != pending_->downloadName) {
        sendFailure(*reply, "バックアップの内容が正しく渡されていません。");
        return;
    }
    pending_->reply = reply;
    if (pending_->downloaded) writeDownloaded();
}

// The downloaded file is checked and named on the worker thread.
void BackupChannel::writeDownloaded() {
    Pending pending = std::move(*pending_);
    pending_.reset();
    if (!pending.failure.empty()) {
        removeFile(pending.incoming);
        failure_ = pending.failure;
        sendFailure(*pending.reply, pending.failure);
        notifyIfIdle();
        return;
    }
    auto job = std::make_shared<Job>();
    job->work = Job::Work::write;
    job->reply = pending.reply;
    job->kind = pending.kind;
    job->incoming = pending.incoming;
    writing_ = job;
    start(std::move(job));
}

// The worker runs as a GTask with the job's cancellable; its callback reaches the channel
// only while the channel lives.
void BackupChannel::start(std::shared_ptr<Job> job) {
    job->profile = profile_;
    job->checks = checks_;
    jobs_.push_back(job);
    const TaskPtr task(g_task_new(nullptr, job->cancellable.get(), onJobDone, new AliveToken(alive_)));
    g_task_set_task_data(task.get(), new JobHolder(std::move(job)), [](gpointer held) { delete static_cast<JobHolder*>(held); });
    g_task_run_in_thread(task.get(), runJob);
}

// The job itself may be freed on the worker thread, which can drop the task's last
// reference after this callback; the page's reply and its script context are released
// here, on the main thread: the engine's objects must never be freed on another thread.
void BackupChannel::onJobDone(GObject*, GAsyncResult* result, gpointer token) {
    const std::unique_ptr<AliveToken> alive(static_cast<AliveToken*>(token));
    Job& job = **static_cast<JobHolder*>(g_task_get_task_data(G_TASK(result)));
    const std::shared_ptr<Reply> reply = std::move(job.reply);
    const auto channel = alive->lock();
    if (!channel) return;
    (*channel)->finish(job, *reply);
}

void BackupChannel::finish(Job& job, const Reply& reply) {
    std::erase_if(jobs_, [&job](const std::shared_ptr<Job>& held) { return held.get() == &job; });
    if (job.cancelled || job.abandoned) return;  // the window is closing
    switch (job.work) {
        case Job::Work::list: {
            // A folder that cannot be used lists nothing and says why.
            JSCContext* context = reply.context.get();
            const ValuePtr list(jsc_value_new_array(context, G_TYPE_NONE));
            for (std::size_t index = 0; index < job.entries.size(); ++index) {
                jsc_value_object_set_property_at_index(list.get(), static_cast<guint>(index),
                                                       entryValue(context, job.entries[index]).get());
            }
            send(reply, Answer(context, "ready").text("failure", job.failure.empty() ? failure_ : job.failure).put("backups", list));
            return;
        }
        case Job::Work::read: {
            if (!job.failure.empty()) {
                sendFailure(reply, job.failure);
                return;
            }
            auto* content = new std::string(std::move(job.content));
            const GBytesPtr bytes(g_bytes_new_with_free_func(content->data(), content->size(),
                                                             [](gpointer owned) { delete static_cast<std::string*>(owned); }, content));
            const ValuePtr text(jsc_value_new_string_from_bytes(reply.context.get(), bytes.get()));
            send(reply, Answer(reply.context.get(), "ready").put("text", text));
            return;
        }
        case Job::Work::write:
            break;
    }
    writing_.reset();
    if (!job.failure.empty()) {
        failure_ = job.failure;
        sendFailure(reply, job.failure);
    } else if (job.name.empty()) {
        send(reply, Answer(reply.context.get(), "skipped"));
    } else {
        failure_.clear();
        send(reply, Answer(reply.context.get(), "saved").text("name", job.name));
    }
    notifyIfIdle();
}

void BackupChannel::whenIdle(std::function<void()> done) {
    if (!busy()) {
        done();
        return;
    }
    idleWaiters_.push_back(std::move(done));
}

void BackupChannel::notifyIfIdle() {
    if (busy()) return;
    for (auto& waiter : std::exchange(idleWaiters_, {})) waiter();
}

// The download is cancelled and the workers are told to stop; the reserved file goes at
// once (a worker that had named it already has made a whole backup of it). The pages are
// not answered: the window is closing.
void BackupChannel::abandon() {
    idleWaiters_.clear();
    dropPending();
    for (const auto& job : jobs_) {
        g_cancellable_cancel(job->cancellable.get());
        job->abandoned = true;
    }
    if (writing_) removeFile(writing_->incoming);
    writing_.reset();
}

void BackupChannel::openFolder(const std::shared_ptr<Reply>& reply) const {
    std::string path;
    try {
        path = saving::BackupFolder(profile_).path();
    } catch (const saving::SaveError& error) {
        sendFailure(*reply, error.what());
        return;
    }
    ErrorHolder error;
    const GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, error.out()));
    if (!uri) {
        sendFailure(*reply, std::string("バックアップのフォルダを開けません（") + error.message() + "）");
        return;
    }
    if (!openedFolderRecord_.empty()) {
        if (!g_file_set_contents(openedFolderRecord_.c_str(), uri.get(), -1, error.out())) {
            sendFailure(*reply, error.message());
            return;
        }
        send(*reply, Answer(reply->context.get(), "opened"));
        return;
    }
    const GObjectPtr<GdkAppLaunchContext> launch(gdk_display_get_app_launch_context(gdk_display_get_default()));
    if (!g_app_info_launch_default_for_uri(uri.get(), G_APP_LAUNCH_CONTEXT(launch.get()), error.out())) {
        sendFailure(*reply, std::string("ファイルマネージャーでフォルダを開けませんでした: ") + path + "（" + error.message() + "）");
        return;
    }
    send(*reply, Answer(reply->context.get(), "opened"));
}

}  // namespace belmora::host::gtk
