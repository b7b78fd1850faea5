// The pages' requests about backups, answered without a window: each test plays the page
// (its requests), the host and the web engine (the download of the file from the page's
// address) and the worker threads (the protocol's jobs, run here in turn) and reads the
// answers and the folder.
#include "saving/backup_protocol.h"

#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace belmora::saving {
namespace {

namespace fs = std::filesystem;
using Protocol = BackupProtocol;

// A fixed clock lets the tests compute the expected file names with backupFileName and compare the
// listed time exactly.
const LocalTime kNow{2026, 7, 15, 9, 30, 5};
const std::string kAddress = "blob:belmora://app/0b5c1d2e-0000-4000-8000-000000000001";
// documentCount agrees with the two entries in "documents"; the list test expects that 2 back.
// Cutting this text short gives the damaged file of another test.
const std::string kWhole =
    R"({"format":"belmora-data","formatVersion":1,"programVersion":"0.1.0","exportedAt":"2026-07-15T00:00:00.000Z","documentCount":2,)"
    "\n\"meta\":[],\n\"documents\":[\n{\"path\":\"users/local-user\",\"data\":{}},\n"
    "{\"path\":\"users/local-user/companies/c1\",\"data\":{}}\n]}\n";

PageValue request(const char* name, PageValue::Members more = {}) {
    more.insert(more.begin(), {"request", name});
    return PageValue::object(std::move(more));
}

// Drives the protocol without threads or a web engine. A request goes through ask to receive, and
// carry acts on the effects that come back; finishing a download is a separate step that each test
// takes itself, so it can interrupt a backup at a chosen point.
class BackupRequests : public ::testing::Test {
protected:
    void SetUp() override {
        protocol.emplace(profile, [] { return kNow; });
    }

    // Sends the request and carries out the effects as the window host would, the jobs
    // at once; answers every answer given on the way, in order.
    std::vector<PageValue> ask(const PageValue& message) { return carry(protocol->receive(++lastReply, message)); }

    // Calls itself for the effects of a finished job, so the answers of that job stand where its
    // StartJob effect stood.
    std::vector<PageValue> carry(Protocol::Effects effects) {
        std::vector<PageValue> answers;
        for (auto& effect : effects) {
            if (auto* reply = std::get_if<Protocol::Reply>(&effect)) {
                answers.push_back(std::move(reply->answer));
            } else if (auto* start = std::get_if<Protocol::StartJob>(&effect)) {
                // A held job is neither run nor reported as done. The test can then abandon the
                // backup while the job is outstanding and run it later.
                if (holdJobs) {
                    held.push_back(std::move(start->job));
                    continue;
                }
                // The job's result must go back through jobDone, since the answer to the page
                // comes out of that call. The empty last argument stands where the abandon test
                // passes a function that returns true.
                const auto more = carry(protocol->jobDone(runBackupJob(profile, *protocol->checks(), start->job, {})));
                answers.insert(answers.end(), more.begin(), more.end());
            } else if (const auto* release = std::get_if<Protocol::ReleaseDownload>(&effect)) {
                releasedDownload = release->cancel ? "cancelled" : "released";
            } else if (std::holds_alternative<Protocol::BecameIdle>(effect)) {
                ++idle;
            } else if (std::holds_alternative<Protocol::CancelJobs>(effect)) {
                jobsCancelled = true;
            } else if (auto* download = std::get_if<Protocol::StartDownload>(&effect)) {
                started.push_back(std::move(*download));
            }
        }
        return answers;
    }

    // The page begins a backup of `kind` and asks to finish it with its file's address;
    // the host downloads it, writing `content` where the protocol said (the download has
    // not finished yet). Answers the backup's name.
    std::string beginAndDownload(const char* kind, const std::string& content) {
        const auto begun = ask(request("begin", {{"kind", kind}}));
        const std::string name = *begun.at(0).textOf("name");
        // Some tests call this twice; clearing makes started[0] the download of this call.
        started.clear();
        // An accepted 'finish' is not answered at once. Its answer comes from carrying out
        // downloadFinished, which the caller still has to do.
        EXPECT_TRUE(ask(request("finish", {{"name", name}, {"address", kAddress}})).empty()) << "the file is coming";
        EXPECT_EQ(started.size(), 1u);
        // EXPECT_EQ lets the function go on after a failure, so the access needs its own guard; an
        // ASSERT cannot be used in a function that returns a value.
        if (!started.empty()) {
            EXPECT_EQ(started[0].address, kAddress);
            // The temporary stream closes at the end of this statement, so the content is on disk
            // before the test reports the download as finished.
            std::ofstream(started[0].destination, std::ios::binary) << content;
        }
        return name;
    }

    // The backups folder must exist, as directory_iterator throws otherwise. Hidden files are
    // listed too, so an empty result also proves that no partial file was left.
    std::vector<std::string> folder() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(fs::path(profile) / "backups"))
            names.push_back(entry.path().filename());
        // The order of directory entries is unspecified.
        std::sort(names.begin(), names.end());
        return names;
    }

    tests::TemporaryFolder folderOfTest{"belmora-backup-protocol-XXXXXX"};
    // Refers into folderOfTest and so must be declared after it. The protocol comes later still
    // and is destroyed before the folder.
    const std::string& profile = folderOfTest.path();
    std::optional<Protocol> protocol;
    // Raised before each request, so the ids start at 1 and do not repeat. The tests match answers
    // by their order, not by id.
    ReplyId lastReply = 0;
    bool holdJobs = false;
    std::vector<BackupJob> held;
    // Keeps only the latest release; empty until there is one.
    std::string releasedDownload;
    int idle = 0;
    bool jobsCancelled = false;
    std::vector<Protocol::StartDownload> started;
};

TEST_F(BackupRequests, AStateSaysWhetherTodaysBackupIsDueAndWhetherTheRunHasJustStarted) {
    const auto first = ask(request("state"));
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0], answer("ready", {{"dailyDue", true}, {"startOfRun", true}, {"failure", ""}}));
    // A backup of another kind, made at 08:00 on the same day, is enough to make the daily one no
    // longer due. The second 'state' also shows that startOfRun is true for the first one only.
    std::ofstream(fs::path(profile) / "backups" / backupFileName(BackupKind::close, {2026, 7, 15, 8, 0, 0})) << kWhole;
    EXPECT_EQ(ask(request("state")).at(0),
              answer("ready", {{"dailyDue", false}, {"startOfRun", false}, {"failure", ""}}));
}

TEST_F(BackupRequests, ABackupDownloadedFromThePagesAddressIsNamedOnceItIsWhole) {
    beginAndDownload("import", kWhole);
    EXPECT_TRUE(protocol->busy());
    // Carries the whole rest of the way: the finished download starts the check of the file, and
    // the end of that job gives the delayed answer to 'finish'.
    const auto answers = carry(protocol->downloadFinished());
    ASSERT_EQ(answers.size(), 1u);
    // The page says "import" where the file name is made from the kind beforeImport.
    const std::string saved = backupFileName(BackupKind::beforeImport, kNow);
    EXPECT_EQ(answers[0], answer("saved", {{"name", saved}}));
    EXPECT_EQ(folder(), std::vector<std::string>{saved}) << "the hidden file it came in is gone";
    EXPECT_FALSE(protocol->busy());
    EXPECT_GT(idle, 0);
}

TEST_F(BackupRequests, AFileThatDidNotArriveWholeIsNoBackupAndTheNextStateSaysWhy) {
    // The first 40 bytes end right after the "formatVersion" key, so the file breaks off long
    // before its closing bracket.
    beginAndDownload("daily", kWhole.substr(0, 40));
    const auto answers = carry(protocol->downloadFinished());
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(*answers[0].textOf("outcome"), "failed");
    const std::string why = *answers[0].textOf("message");
    EXPECT_NE(why.find("最後まで渡されませんでした"), std::string::npos) << why;
    EXPECT_TRUE(folder().empty());
    // The failure is kept after it has been answered, so that a later 'state' can report the same
    // text.
    EXPECT_EQ(*ask(request("state")).at(0).textOf("failure"), why);

    beginAndDownload("daily", "");
    // downloadFailed only notes the reason. The answer with that reason still needs the
    // downloadFinished call that follows.
    protocol->downloadFailed("Connection lost");
    EXPECT_EQ(*carry(protocol->downloadFinished()).at(0).textOf("message"),
              "バックアップを保存できませんでした（ファイルを受け取れません: Connection lost）");
}

TEST_F(BackupRequests, WhileOneIsWrittenAnotherDailyIsSkippedAndAnImportBackupRefused) {
    // downloadFinished is deliberately not called, so the first backup is still being written when
    // the next two are asked for. The daily one gets a plain "skipped", while the import one gets
    // a message.
    beginAndDownload("close", kWhole);
    EXPECT_EQ(ask(request("begin", {{"kind", "daily"}})).at(0), answer("skipped"));
    EXPECT_EQ(*ask(request("begin", {{"kind", "import"}})).at(0).textOf("message"),
              "前のバックアップの保存がまだ終わっていません。少し待ってからやり直してください。");
}

TEST_F(BackupRequests, RequestsThatCannotBeRightAreRefusedWithTheirReason) {
    // The length is given because a plain C string would stop at the NUL and leave the valid kind
    // "daily". The explicit lengths 6 and 36 in the cases below keep their final NUL in the same
    // way.
    const std::string nul("daily\0x", 7);
    const struct {
        PageValue message;
        const char* said;
    } cases[] = {
        {request("rename"), "不明な要求です。"},
        {PageValue::object({{"request", std::string("state\0", 6)}}), "不明な要求です。"},
        {request("begin", {{"kind", "weekly"}}), "バックアップの種類が正しくありません。"},
        {request("begin", {{"kind", nul}}), "バックアップの種類が正しくありません。"},
        {request("begin"), "バックアップの種類が正しくありません。"},
        {request("read", {{"name", 12}}), "バックアップの名前が正しくありません。"},
        {request("read", {{"name", std::string("belmora-backup-20260715-093005.json\0", 36)}}),
         "バックアップの名前が正しくありません。"},
        {request("read", {{"name", "../settings.ini"}}), "そのバックアップは見つかりません: ../settings.ini"},
        {request("finish", {{"name", "belmora-backup-x.json"}, {"address", kAddress}}),
         "バックアップの内容が正しく渡されていません。"},
    };
    // The cases share one protocol, so each refusal must also leave it able to answer the next
    // request. The 'finish' case is refused although its address is right, because no backup was
    // begun.
    for (const auto& each : cases) {
        const auto answers = ask(each.message);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0], answer("failed", {{"message", each.said}})) << each.said;
    }
}

TEST_F(BackupRequests, TheListAndAReadGiveWhatTheFolderHolds) {
    beginAndDownload("daily", kWhole);
    carry(protocol->downloadFinished());
    const std::string saved = backupFileName(BackupKind::daily, kNow);
    const PageValue listed = ask(request("list")).at(0);
    // The whole answer is compared, so a new or renamed member fails here. The size is the byte
    // count of the text written, and the time is that of the fixed clock.
    EXPECT_EQ(
        listed,
        answer("ready", {{"failure", ""},
                         {"backups", PageValue::List{PageValue::object({{"name", saved},
                                                                        {"kind", "daily"},
                                                                        {"time", "2026-07-15T09:30:05"},
                                                                        {"size", static_cast<double>(kWhole.size())},
                                                                        {"documents", 2.0},
                                                                        {"readable", true}})}}}));
    EXPECT_EQ(ask(request("read", {{"name", saved}})).at(0), answer("ready", {{"text", kWhole}}));
}

// Only a file one of the application's pages made is downloaded as a backup, and only for
// the backup begun; a refused 'finish' leaves the backup begun to a right one.
TEST_F(BackupRequests, AFinishWithoutTheFilesAddressOfThisApplicationDownloadsNothing) {
    const std::string name = *ask(request("begin", {{"kind", "daily"}})).at(0).textOf("name");
    // The cases are no address, a local file, a page of the application that is not a blob, a blob
    // of another origin, and a number.
    for (const PageValue& address : {PageValue(), PageValue("file:///etc/passwd"), PageValue("belmora://app/home.html"),
                                     PageValue("blob:https://example.com/1"), PageValue(12.0)}) {
        PageValue::Members members{{"name", name}};
        // The empty value stands for a request without the member, not for one with an empty
        // address.
        if (address != PageValue()) members.push_back({"address", address});
        EXPECT_EQ(ask(request("finish", std::move(members))).at(0),
                  answer("failed", {{"message", "バックアップの内容が正しく渡されていません。"}}));
    }
    EXPECT_TRUE(started.empty());
    // A backup that is only begun does not count as busy; that starts with an accepted 'finish'.
    EXPECT_FALSE(protocol->busy());
    // The name from the single 'begin' above still works after all the refusals.
    EXPECT_TRUE(ask(request("finish", {{"name", name}, {"address", kAddress}})).empty());
    EXPECT_EQ(started.size(), 1u);
}

TEST_F(BackupRequests, AbandoningDropsTheDownloadAndTheWriteAndLeavesNoFile) {
    beginAndDownload("close", kWhole);
    // First stage: the download is still running, so abandoning has to cancel it and remove what
    // it has written.
    carry(protocol->abandon());
    EXPECT_EQ(releasedDownload, "cancelled");
    EXPECT_TRUE(folder().empty());
    EXPECT_FALSE(protocol->busy());

    holdJobs = true;
    beginAndDownload("close", kWhole);
    // Second stage: the download is complete and its job waits in held, which is why no answer
    // comes yet.
    EXPECT_TRUE(carry(protocol->downloadFinished()).empty());
    ASSERT_EQ(held.size(), 1u);
    carry(protocol->abandon());
    EXPECT_TRUE(jobsCancelled);
    EXPECT_TRUE(folder().empty()) << "the reserved file goes at once";
    // The late job runs with a function that returns true, as a worker would that learns of the
    // cancelling. Its result must still be taken by jobDone, but without an answer.
    EXPECT_TRUE(
        carry(protocol->jobDone(runBackupJob(profile, *protocol->checks(), held[0], [] { return true; }))).empty())
        << "the page is not answered as the window closes";
}

TEST_F(BackupRequests, APageThatWentAwayLeavesNoBackupHalfBegun) {
    ask(request("begin", {{"kind", "daily"}}));
    // The page left between 'begin' and 'finish', so its content can no longer come and the begun
    // backup is dropped.
    carry(protocol->pageGone());
    EXPECT_TRUE(folder().empty());
    EXPECT_FALSE(protocol->busy());

    // Asked to finish before it went, the backup is still written.
    beginAndDownload("daily", kWhole);
    // Here the download is already under way. pageGone must leave it alone, so that
    // downloadFinished can still turn it into a named backup.
    carry(protocol->pageGone());
    carry(protocol->downloadFinished());
    EXPECT_EQ(folder(), std::vector<std::string>{backupFileName(BackupKind::daily, kNow)});
}

}  // namespace
}  // namespace belmora::saving
