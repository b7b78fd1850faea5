#include "host/gtk/pdf_saving.h"

#include "host/gtk/script_message.h"
#include "host/gtk/user_folders.h"

#include <cmath>
#include <iostream>
#include <utility>

namespace belmora::host::gtk {

using ReplyPtr = Owned<WebKitScriptMessageReply, webkit_script_message_reply_unref>;

// The answer a request waits for; the page's promise settles when it is sent.
struct PdfSaving::Reply {
    ReplyPtr reply;
    GObjectPtr<JSCContext> context;
};

namespace {

constexpr const char* kChannel = "belmoraPdf";
// More reports than any month of an office holds; a longer list is refused unread.
constexpr int kMaxReports = 10000;

// A whole number from 0 to `limit`, else none.
std::optional<std::size_t> countOf(JSCValue* object, const char* name, double limit) {
    const ValuePtr value = property(object, name);
    if (!value || !jsc_value_is_number(value.get())) return std::nullopt;
    const double number = jsc_value_to_double(value.get());
    if (!std::isfinite(number) || number < 0 || number > limit || std::floor(number) != number) return std::nullopt;
    return static_cast<std::size_t>(number);
}

std::optional<std::vector<saving::ReportNameParts>> reportsOf(JSCValue* message) {
    const ValuePtr list = property(message, "reports");
    if (!list || !jsc_value_is_array(list.get())) return std::nullopt;
    const auto length = countOf(list.get(), "length", kMaxReports);
    if (!length) return std::nullopt;
    std::vector<saving::ReportNameParts> reports;
    for (std::size_t index = 0; index < *length; ++index) {
        const ValuePtr report(jsc_value_object_get_property_at_index(list.get(), static_cast<guint>(index)));
        if (!report || !jsc_value_is_object(report.get())) return std::nullopt;
        reports.push_back({textOf(report.get(), "month"), textOf(report.get(), "company"), textOf(report.get(), "site")});
    }
    return reports;
}

void send(const PdfSaving::Reply& reply, const Answer& answer) {
    webkit_script_message_reply_return_value(reply.reply.get(), answer.value());
}

void sendOutcome(const PdfSaving::Reply& reply, const char* outcome) {
    send(reply, Answer(reply.context.get(), outcome));
}

void sendFailure(const PdfSaving::Reply& reply, const std::string& message) {
    std::cerr << "belmora-trial: a report PDF was not saved: " << message << '\n';
    send(reply, Answer(reply.context.get(), "failed").text("message", message));
}

bool isFolder(const std::string& path) {
    return !path.empty() && g_file_test(path.c_str(), G_FILE_TEST_IS_DIR);
}

}  // namespace

PdfSaving::PdfSaving(GtkWindow* parent, WebKitWebView* view, PdfPrinter& printer)
    : parent_(parent), view_(view), printer_(printer) {}

PdfSaving::~PdfSaving() {
    if (chooser_) {
        g_signal_handlers_disconnect_by_data(chooser_.get(), this);
        gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(chooser_.get()));
    }
}

void PdfSaving::attach(WebKitUserContentManager* contentManager) {
    g_signal_connect(contentManager, "script-message-with-reply-received::belmoraPdf", G_CALLBACK(onMessage), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(contentManager, kChannel, nullptr);
}

gboolean PdfSaving::onMessage(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer self) {
    auto& saving = *static_cast<PdfSaving*>(self);
    auto waiting = std::make_shared<Reply>(Reply{ReplyPtr(webkit_script_message_reply_ref(reply)),
                                                 GObjectPtr<JSCContext>(JSC_CONTEXT(g_object_ref(jsc_value_get_context(message))))});
    const std::string request = textOf(message, "request");
    if (request == "begin") {
        saving.begin(message, std::move(waiting));
    } else if (request == "settle") {
        saving.settle(message, waiting);
    } else if (request == "write") {
        saving.write(message, std::move(waiting));
    } else if (request == "end") {
        saving.end(waiting);
    } else {
        sendFailure(*waiting, "不明な要求です。");
    }
    return TRUE;
}

// ---- Where: the dialogs, or the test's folder ------------------------------------------------

void PdfSaving::begin(JSCValue* message, std::shared_ptr<Reply> reply) {
    if (chooser_ || (job_ && job_->writing)) {
        sendFailure(*reply, "前の保存がまだ終わっていません。");
        return;
    }
    job_.reset();
    const std::string kind = textOf(message, "kind");
    auto reports = reportsOf(message);
    if (!reports || reports->empty() || (kind != "one" && kind != "folder") || (kind == "one" && reports->size() != 1)) {
        sendFailure(*reply, "保存する報告書が正しく指定されていません。");
        return;
    }
    const auto plan = saving::planReportFileNames(*reports);
    if (!plan) {
        sendFailure(*reply, "報告書の月が正しくありません。");
        return;
    }
    choosingFor_ = std::move(*reports);
    choosingOne_ = kind == "one";
    if (!testFolder_.empty()) {
        startJob(testFolder_, std::nullopt, reply);
        return;
    }
    choiceReply_ = std::move(reply);
    if (choosingOne_) {
        askForFile(plan->names.front());
    } else {
        askForFolder();
    }
}

// The folder of the last save while it exists, else the documents folder, else home.
std::string PdfSaving::startFolder() const {
    return isFolder(lastFolder_) ? lastFolder_ : documentsFolder();
}

void PdfSaving::askForFile(const std::string& suggestedName) {
    chooser_.reset(gtk_file_chooser_native_new("PDFで保存", parent_, GTK_FILE_CHOOSER_ACTION_SAVE, "保存", "キャンセル"));
    GtkFileChooser* files = GTK_FILE_CHOOSER(chooser_.get());
    gtk_file_chooser_set_do_overwrite_confirmation(files, TRUE);
    gtk_file_chooser_set_current_folder(files, startFolder().c_str());
    gtk_file_chooser_set_current_name(files, suggestedName.c_str());
    GtkFileFilter* pdf = gtk_file_filter_new();  // the chooser takes it
    gtk_file_filter_set_name(pdf, "PDF");
    gtk_file_filter_add_mime_type(pdf, "application/pdf");
    gtk_file_filter_add_pattern(pdf, "*.pdf");
    gtk_file_chooser_add_filter(files, pdf);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser_.get()), TRUE);
    g_signal_connect(chooser_.get(), "response", G_CALLBACK(onChosen), this);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser_.get()));
}

void PdfSaving::askForFolder() {
    chooser_.reset(gtk_file_chooser_native_new("PDFの保存先フォルダ", parent_, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
                                               "このフォルダに保存", "キャンセル"));
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser_.get()), startFolder().c_str());
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser_.get()), TRUE);
    g_signal_connect(chooser_.get(), "response", G_CALLBACK(onChosen), this);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser_.get()));
}

// GLib holds the dialog while it emits, so it may be released here.
void PdfSaving::onChosen(GtkNativeDialog* dialog, gint response, gpointer self) {
    auto& saving = *static_cast<PdfSaving*>(self);
    const bool accepted = response == GTK_RESPONSE_ACCEPT;
    // A place that is no folder of this computer (a network share the dialog reaches
    // itself) has no file name.
    const GCharPtr chosen(accepted ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)) : nullptr);
    g_signal_handlers_disconnect_by_data(dialog, self);
    const GObjectPtr<GtkFileChooserNative> chooser = std::move(saving.chooser_);
    const std::shared_ptr<Reply> reply = std::move(saving.choiceReply_);
    if (!reply) return;
    if (!accepted) {
        sendOutcome(*reply, "cancelled");
        return;
    }
    if (!chosen) {
        sendFailure(*reply, "このPCのフォルダを選んでください。");
        return;
    }
    if (!saving.choosingOne_) {
        saving.startJob(chosen.get(), std::nullopt, reply);
        return;
    }
    const GCharPtr folder(g_path_get_dirname(chosen.get()));
    const GCharPtr name(g_path_get_basename(chosen.get()));
    saving.startJob(folder.get(), std::string(name.get()), reply);
}

// ---- The job: names, existing files, writes ----------------------------------------------------

void PdfSaving::startJob(const std::string& folder, const std::optional<std::string>& chosenName,
                         const std::shared_ptr<Reply>& reply) {
    try {
        saving::checkWritableFolder(folder);
    } catch (const saving::SaveError& error) {
        sendFailure(*reply, error.what());
        return;
    }
    Job job{folder, std::move(choosingFor_), {}, {}, {}, false, false, false};
    for (const saving::ReportNameParts& report : job.reports) job.titles.push_back(saving::reportTitle(report).value_or(""));
    if (chosenName) {
        // The save dialog has asked before replacing a file of the name the user chose.
        job.plan = {{*chosenName}, {false}};
        job.replace = true;
    } else {
        job.plan = *saving::planReportFileNames(job.reports);
        for (const std::string& name : job.plan.names) {
            if (saving::folderHolds(folder, name)) job.existing.push_back(name);
        }
    }
    lastFolder_ = folder;
    job_ = std::move(job);
    answerReady(reply);
}

void PdfSaving::answerReady(const std::shared_ptr<Reply>& reply) const {
    std::vector<std::size_t> numbered;
    for (std::size_t index = 0; index < job_->plan.numbered.size(); ++index) {
        if (job_->plan.numbered[index]) numbered.push_back(index);
    }
    send(*reply, Answer(reply->context.get(), "ready")
                     .text("folder", job_->folder)
                     .texts("files", job_->plan.names)
                     .texts("titles", job_->titles)
                     .numbers("numbered", numbered)
                     .texts("existing", job_->existing));
}

void PdfSaving::settle(JSCValue* message, const std::shared_ptr<Reply>& reply) {
    const std::string choice = textOf(message, "existing");
    if (!job_ || job_->writing || (choice != "overwrite" && choice != "number")) {
        sendFailure(*reply, "保存の準備ができていません。");
        return;
    }
    if (choice == "overwrite") {
        job_->replace = true;
    } else {
        const std::string& folder = job_->folder;
        job_->plan = *saving::planReportFileNames(job_->reports, [&folder](const std::string& name) {
            return saving::folderHolds(folder, name);
        });
        job_->replace = false;
    }
    job_->existing.clear();
    answerReady(reply);
}

void PdfSaving::write(JSCValue* message, std::shared_ptr<Reply> reply) {
    const auto index = countOf(message, "index", kMaxReports);
    if (!job_ || job_->writing || job_->ending || !job_->existing.empty() || !index || *index >= job_->plan.names.size()) {
        sendFailure(*reply, "保存の準備ができていません。");
        return;
    }
    try {
        pending_ = std::make_unique<saving::PendingFile>(job_->folder);
    } catch (const saving::SaveError& error) {
        sendFailure(*reply, error.what());
        return;
    }
    ErrorHolder error;
    const GCharPtr uri(g_filename_to_uri(pending_->path().c_str(), nullptr, error.out()));
    if (!uri) {
        pending_.reset();
        sendFailure(*reply, std::string("保存先の名前を扱えません: ") + error.message());
        return;
    }
    job_->writing = true;
    printer_.print(view_, uri.get(), [this, index = *index, reply = std::move(reply)](const std::string& failure) {
        finishWrite(failure, index, reply);
    });
}

void PdfSaving::finishWrite(const std::string& failure, std::size_t index, const std::shared_ptr<Reply>& reply) {
    const std::unique_ptr<saving::PendingFile> file = std::move(pending_);  // its temporary file goes unless committed
    Job& job = *job_;
    job.writing = false;
    const std::string& name = job.plan.names[index];
    try {
        if (!failure.empty()) {
            throw saving::SaveError(saving::writeFailureMessage(job.folder, "印刷の処理が失敗しました（" + failure + "）"));
        }
        const std::string path = file->commitPdf(name, job.replace);
        send(*reply, Answer(reply->context.get(), "saved").text("file", name).text("path", path));
    } catch (const saving::SaveError& error) {
        sendFailure(*reply, error.what());
    }
    if (job.ending) job_.reset();
}

void PdfSaving::end(const std::shared_ptr<Reply>& reply) {
    if (job_ && job_->writing) {
        job_->ending = true;
    } else {
        job_.reset();
    }
    sendOutcome(*reply, "ended");
}

}  // namespace belmora::host::gtk
