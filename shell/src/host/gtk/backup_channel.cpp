/*
 * Answers the page's backup requests, each through a reply that may be sent long after the message
 * arrived. A new backup takes several steps: begin hands out a file name, the page starts a
 * download under that name, takeDownload steers it into a temporary folder, and once the download
 * has ended and the page has asked to finish, writeDownloaded passes it to a worker thread.
 * Reading a backup uses a worker too. Both return through onWorkDone to finish, which replies. The
 * pending backup and the writing flag are touched only outside the worker functions, which use
 * their Work and the profile path.
 */
#include "host/gtk/backup_channel.h"

#include "glib_ownership.h"
#include "host/gtk/script_message.h"
#include "saving/backups.h"

#include <glib/gstdio.h>

#include <gio/gio.h>

#include <iostream>
#include <optional>
#include <utility>
#include <vector>

namespace belmora::host::gtk {

using ReplyPtr = Owned<WebKitScriptMessageReply, webkit_script_message_reply_unref>;

// Holds its own references to the reply and the script context, so that an answer can still be
// built and sent after onMessage has returned.
struct BackupChannel::Reply {
    ReplyPtr reply;
    GObjectPtr<JSCContext> context;
};

// A write or read on the worker thread: what it needs and what it found.
struct BackupChannel::Work {
    // A plain pointer that keeps nothing alive: the channel has to exist until finish has run.
    BackupChannel* channel;
    std::shared_ptr<Reply> reply;
    // Tells finish which kind of job ended, since writes and reads share onWorkDone.
    bool writing;
    saving::BackupKind kind = saving::BackupKind::daily;
    std::string name{};
    std::string content{};
    std::string failure{};
    // A backup's file downloaded into a temporary folder of its own, removed after writing.
    std::string downloadedFile{};
    std::string downloadedFolder{};
};

namespace {

using TaskPtr = GObjectPtr<GTask>;

// The signal detail in attach spells out the same name; change both together, or messages no
// longer reach onMessage.
constexpr const char* kChannel = "belmoraBackup";

void send(const BackupChannel::Reply& reply, const Answer& answer) {
    webkit_script_message_reply_return_value(reply.reply.get(), answer.value());
}

void sendFailure(const BackupChannel::Reply& reply, const std::string& message) {
    std::cerr << "belmora-trial: backups: " << message << '\n';
    send(reply, Answer(reply.context.get(), "failed").text("message", message));
}

// Local time without a zone offset, each field padded with zeros: month 3, day 5 becomes 03-05,
// which keeps the text in ISO form.
std::string isoTime(const saving::LocalTime& time) {
    const GCharPtr text(g_strdup_printf("%04d-%02d-%02dT%02d:%02d:%02d", time.year, time.month, time.day, time.hour,
                                        time.minute, time.second));
    return text.get();
}

ValuePtr entryValue(JSCContext* context, const saving::BackupEntry& entry) {
    ValuePtr object(jsc_value_new_object(context, nullptr, nullptr));
    const auto put = [&object](const char* name, const ValuePtr& value) {
        jsc_value_object_set_property(object.get(), name, value.get());
    };
    put("name", ValuePtr(jsc_value_new_string(context, entry.name.c_str())));
    put("kind", ValuePtr(jsc_value_new_string(context, entry.kind == saving::BackupKind::daily ? "daily" : "import")));
    put("time", ValuePtr(jsc_value_new_string(context, isoTime(entry.time).c_str())));
    put("size", ValuePtr(jsc_value_new_number(context, static_cast<double>(entry.size))));
    // An entry without a document count gets null, so the page can tell it from a backup with zero
    // documents.
    put("documents", ValuePtr(entry.documents ? jsc_value_new_number(context, static_cast<double>(*entry.documents))
                                              : jsc_value_new_null(context)));
    put("readable", ValuePtr(jsc_value_new_boolean(context, entry.readable)));
    return object;
}

}  // namespace

BackupChannel::BackupChannel(std::string profile) : profile_(std::move(profile)) {}

void BackupChannel::attach(WebKitUserContentManager* contentManager) {
    // Connected before the handler is registered, so that no message can arrive without a
    // receiver.
    g_signal_connect(contentManager, "script-message-with-reply-received::belmoraBackup", G_CALLBACK(onMessage), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(contentManager, kChannel, nullptr);
}

gboolean BackupChannel::onMessage(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer self) {
    auto& channel = *static_cast<BackupChannel*>(self);
    // WebKit's reply and the message's context are only borrowed here; the added references let
    // the worker requests and finish answer later.
    const auto waiting = std::make_shared<Reply>(Reply{ReplyPtr(webkit_script_message_reply_ref(reply)),
                                                       GObjectPtr<JSCContext>(JSC_CONTEXT(g_object_ref(jsc_value_get_context(message))))});
    const std::string request = textOf(message, "request");
    if (request == "state") {
        channel.answerState(waiting);
    } else if (request == "begin") {
        channel.begin(message, waiting);
    } else if (request == "finish") {
        channel.finishPending(message, waiting);
    } else if (request == "abandon") {
        channel.abandon(waiting);
    } else if (request == "read") {
        channel.read(message, waiting);
    } else if (request == "open-folder") {
        channel.openFolder(waiting);
    } else {
        sendFailure(*waiting, "不明な要求です。");
    }
    // TRUE tells WebKit that the message is handled, even where the reply is still to come.
    return TRUE;
}

void BackupChannel::answerState(const std::shared_ptr<Reply>& reply) const {
    JSCContext* context = reply->context.get();
    const ValuePtr list(jsc_value_new_array(context, G_TYPE_NONE));
    // Starts with the failure of the last write, if one is remembered; a failure to list the
    // folder replaces it below.
    std::string failure = failure_;
    bool due = false;
    try {
        const saving::BackupFolder folder(profile_);
        const auto entries = folder.list();
        std::vector<std::string> names;
        for (std::size_t index = 0; index < entries.size(); ++index) {
            names.push_back(entries[index].name);
            jsc_value_object_set_property_at_index(list.get(), static_cast<guint>(index),
                                                   entryValue(context, entries[index]).get());
        }
        due = saving::dailyBackupDue(names, saving::localTimeNow());
    } catch (const saving::SaveError& error) {
        // The answer is still "ready" when listing fails: the page gets the reason, the entries
        // added so far, and no daily backup due.
        failure = error.what();
    }
    send(*reply, Answer(context, "ready")
                     .put("dailyDue", ValuePtr(jsc_value_new_boolean(context, due)))
                     .text("failure", failure)
                     .put("backups", list));
}

// Reserves the single pending slot and names the download. Refused while a backup is being
// downloaded or written; a pending one that has no download yet, or whose download has ended
// without a finish request, gives way to the new one.
void BackupChannel::begin(JSCValue* message, const std::shared_ptr<Reply>& reply) {
    const std::string kind = textOf(message, "kind");
    if (kind != "daily" && kind != "import") {
        sendFailure(*reply, "バックアップの種類が正しくありません。");
        return;
    }
    if (writing_ || (pending_ && pending_->download && !pending_->downloaded)) {
        // A daily backup asked for again (by the next page) while the first is written.
        if (kind == "daily") {
            send(*reply, Answer(reply->context.get(), "skipped"));
        } else {
            sendFailure(*reply, "前のバックアップの保存がまだ終わっていません。少し待ってからやり直してください。");
        }
        return;
    }
    // A backup the page began and never finished (it was left) is dropped.
    dropPending();
    const GCharPtr id(g_uuid_string_random());
    // The random id makes the name unique to this backup; takeDownload and finishPending both
    // recognise the backup by it.
    pending_.emplace(Pending{kind == "daily" ? saving::BackupKind::daily : saving::BackupKind::beforeImport,
                             std::string("belmora-backup-") + id.get() + ".json"});
    send(*reply, Answer(reply->context.get(), "ready").text("name", pending_->downloadName));
}

void BackupChannel::dropPending() {
    if (!pending_) return;
    // The file goes first, because g_rmdir removes only an empty folder. Both paths are empty
    // until takeDownload has set them.
    if (!pending_->file.empty()) g_remove(pending_->file.c_str());
    if (!pending_->folder.empty()) g_rmdir(pending_->folder.c_str());
    pending_.reset();
}

void BackupChannel::abandon(const std::shared_ptr<Reply>& reply) {
    // Only a backup without a download is dropped, so there are no temporary files to remove here.
    // Once a download has been taken, the request changes nothing, yet is answered the same way.
    if (pending_ && !pending_->download) pending_.reset();
    send(*reply, Answer(reply->context.get(), "ready"));
}

bool BackupChannel::takeDownload(WebKitDownload* download, const char* suggestedName) {
    // False leaves the download to the caller. It is taken only when a backup is pending, has no
    // download yet, and the suggested name is exactly the one begin gave out.
    if (!pending_ || pending_->download || suggestedName == nullptr || pending_->downloadName != suggestedName) return false;
    pending_->download = GObjectPtr<WebKitDownload>(WEBKIT_DOWNLOAD(g_object_ref(download)));
    ErrorHolder error;
    // Each step runs only if the one before gave a value, so testing the last one, the address,
    // covers all three.
    const GCharPtr folder(g_dir_make_tmp("belmora-backup-XXXXXX", error.out()));
    const GCharPtr file(folder ? g_build_filename(folder.get(), "backup.json", nullptr) : nullptr);
    const GCharPtr uri(file ? g_filename_to_uri(file.get(), nullptr, error.out()) : nullptr);
    if (!uri) {
        pending_->failure = std::string("一時フォルダを作れません: ") + error.message();
        if (folder) g_rmdir(folder.get());
        webkit_download_cancel(download);
        return true;
    }
    pending_->folder = folder.get();
    pending_->file = file.get();
    // Both handlers are in place before the destination is set, so the end of the transfer finds
    // them connected.
    g_signal_connect(download, "failed", G_CALLBACK(onDownloadFailed), this);
    g_signal_connect(download, "finished", G_CALLBACK(onDownloadFinished), this);
    webkit_download_set_destination(download, uri.get());
    return true;
}

void BackupChannel::onDownloadFailed(WebKitDownload* download, GError* error, gpointer self) {
    auto& channel = *static_cast<BackupChannel*>(self);
    // Signals of a download that is no longer the pending one are ignored, and the first recorded
    // reason is kept.
    if (channel.pending_ && channel.pending_->download.get() == download && channel.pending_->failure.empty()) {
        channel.pending_->failure = error->message;
    }
}

// "finished" follows "failed" as well.
void BackupChannel::onDownloadFinished(WebKitDownload* download, gpointer self) {
    auto& channel = *static_cast<BackupChannel*>(self);
    if (!channel.pending_ || channel.pending_->download.get() != download) return;
    channel.pending_->downloaded = true;
    // Without a waiting reply the page has not asked to finish yet; finishPending then starts the
    // write.
    if (channel.pending_->reply) channel.writeDownloaded();
}

// The page asks to finish once it has started the download; the two may end in either order.
void BackupChannel::finishPending(JSCValue* message, const std::shared_ptr<Reply>& reply) {
    // A stored reply means that finish was already asked for this backup, so a second request is
    // refused and the first keeps its answer.
    if (!pending_ || pending_->reply || textOf(message, "name") != pending_->downloadName) {
        sendFailure(*reply, "バックアップの内容が正しく渡されていません。");
        return;
    }
    pending_->reply = reply;
    if (pending_->downloaded) writeDownloaded();
}

// The downloaded file is written into the backups folder, with all its checks, on the
// worker thread; the temporary folder is removed after.
void BackupChannel::writeDownloaded() {
    // Everything the worker needs is copied out of the pending backup before that is reset below.
    auto work = std::make_unique<Work>(Work{this, pending_->reply, true});
    work->kind = pending_->kind;
    work->downloadedFile = pending_->file;
    work->downloadedFolder = pending_->folder;
    // A failed download still goes through the worker, which skips the writing but removes the
    // temporary files.
    if (!pending_->failure.empty()) {
        work->failure = "バックアップを保存できませんでした（ファイルを受け取れません: " + pending_->failure + "）";
    }
    pending_.reset();
    // Set until finish runs, so that begin refuses another backup although the pending slot is
    // already empty.
    writing_ = true;
    const TaskPtr task(g_task_new(nullptr, nullptr, onWorkDone, nullptr));
    // The task owns the Work from here and deletes it when the task itself is freed, after
    // onWorkDone has used it.
    g_task_set_task_data(task.get(), work.release(), [](gpointer done) { delete static_cast<Work*>(done); });
    g_task_run_in_thread(task.get(), [](GTask* running, gpointer, gpointer taskData, GCancellable*) {
        auto& job = *static_cast<Work*>(taskData);
        try {
            if (job.failure.empty()) {
                ErrorHolder error;
                gchar* bytes = nullptr;
                gsize length = 0;
                if (!g_file_get_contents(job.downloadedFile.c_str(), &bytes, &length, error.out())) {
                    throw saving::SaveError(std::string("バックアップを保存できませんでした（受け取ったファイルを読めません: ") +
                                            error.message() + "）");
                }
                const GCharPtr owned(bytes);
                saving::BackupFolder folder(job.channel->profile_);
                const saving::LocalTime now = saving::localTimeNow();
                std::vector<std::string> names;
                for (const auto& entry : folder.list()) names.push_back(entry.name);
                // Whether a daily backup is due is checked again against the folder as it is now,
                // since one may have been written after the page asked. The empty name makes
                // finish answer "skipped"; a backup before an import is written regardless.
                if (job.kind == saving::BackupKind::daily && !saving::dailyBackupDue(names, now)) {
                    job.name.clear();
                } else {
                    job.name = folder.write(job.kind, now, std::string_view(owned.get(), length));
                }
            }
        } catch (const saving::SaveError& error) {
            job.failure = error.what();
        } catch (const std::exception& error) {
            job.failure = std::string("バックアップを保存できませんでした（") + error.what() + "）";
        }
        // Reached after success and failure alike, as the exceptions are caught above.
        if (!job.downloadedFile.empty()) g_remove(job.downloadedFile.c_str());
        if (!job.downloadedFolder.empty()) g_rmdir(job.downloadedFolder.c_str());
        // TRUE only marks the end of the job; its outcome travels in the Work's failure and name.
        g_task_return_boolean(running, TRUE);
    });
}

// Does not set the writing flag, so a backup can be read while another is being downloaded or
// written.
void BackupChannel::read(JSCValue* message, const std::shared_ptr<Reply>& reply) {
    auto work = std::make_unique<Work>(Work{this, reply, false});
    work->name = textOf(message, "name");
    const TaskPtr task(g_task_new(nullptr, nullptr, onWorkDone, nullptr));
    g_task_set_task_data(task.get(), work.release(), [](gpointer done) { delete static_cast<Work*>(done); });
    g_task_run_in_thread(task.get(), [](GTask* running, gpointer, gpointer taskData, GCancellable*) {
        auto& job = *static_cast<Work*>(taskData);
        try {
            job.content = saving::BackupFolder(job.channel->profile_).read(job.name);
        } catch (const saving::SaveError& error) {
            job.failure = error.what();
        } catch (const std::exception& error) {
            job.failure = std::string("バックアップを読めませんでした（") + error.what() + "）";
        }
        g_task_return_boolean(running, TRUE);
    });
}

// GTask calls this in the main context where the task was created, not on the worker thread, so
// finish may use script values and the channel's state.
void BackupChannel::onWorkDone(GObject*, GAsyncResult* result, gpointer) {
    auto& work = *static_cast<Work*>(g_task_get_task_data(G_TASK(result)));
    work.channel->finish(work);
}

void BackupChannel::finish(Work& work) {
    const Reply& reply = *work.reply;
    if (!work.writing) {
        if (!work.failure.empty()) {
            sendFailure(reply, work.failure);
            return;
        }
        // The string is moved to its final place before its data pointer is taken: a short string
        // keeps its characters inside the object, so a later move would leave the pointer wrong.
        // The bytes then own it and free it without copying the text.
        auto* content = new std::string(std::move(work.content));
        const GBytesPtr bytes(g_bytes_new_with_free_func(content->data(), content->size(),
                                                         [](gpointer owned) { delete static_cast<std::string*>(owned); }, content));
        const ValuePtr text(jsc_value_new_string_from_bytes(reply.context.get(), bytes.get()));
        send(reply, Answer(reply.context.get(), "ready").put("text", text));
        return;
    }
    // Cleared before the outcome is looked at, so that a failed write does not block the next
    // begin.
    writing_ = false;
    if (!work.failure.empty()) {
        // Remembered for later "state" requests until a backup is saved; a skipped one leaves it
        // in place, and failed reads do not set it.
        failure_ = work.failure;
        sendFailure(reply, work.failure);
    } else if (work.name.empty()) {
        send(reply, Answer(reply.context.get(), "skipped"));
    } else {
        failure_.clear();
        send(reply, Answer(reply.context.get(), "saved").text("name", work.name));
    }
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
    // With a record file set, the folder's address is written there and no file manager is
    // started; the page gets the same "opened" answer.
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
