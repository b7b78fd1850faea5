// The pages' requests about backups, answered without a window: each test plays the page
// (its requests), the web engine (the download of the file) and the worker threads (the
// protocol's jobs, run here in turn) and reads the answers and the folder.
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

const LocalTime kNow{2026, 7, 15, 9, 30, 5};
const std::string kWhole =
    R"({"format":"belmora-data","formatVersion":1,"programVersion":"0.1.0","exportedAt":"2026-07-15T00:00:00.000Z","documentCount":2,)"
    "\n\"meta\":[],\n\"documents\":[\n{\"path\":\"users/local-user\",\"data\":{}},\n"
    "{\"path\":\"users/local-user/companies/c1\",\"data\":{}}\n]}\n";

PageValue request(const char* name, PageValue::Members more = {}) {
    more.insert(more.begin(), {"request", name});
    return PageValue::object(std::move(more));
}

class BackupRequests : public ::testing::Test {
protected:
    void SetUp() override {
        protocol.emplace(profile, [] { return kNow; });
    }

    // Sends the request and carries out the effects as the window host would, the jobs
    // at once; answers every answer given on the way, in order.
    std::vector<PageValue> ask(const PageValue& message) { return carry(protocol->receive(++lastReply, message)); }

    std::vector<PageValue> carry(Protocol::Effects effects) {
        std::vector<PageValue> answers;
        for (auto& effect : effects) {
            if (auto* reply = std::get_if<Protocol::Reply>(&effect)) {
                answers.push_back(std::move(reply->answer));
            } else if (auto* start = std::get_if<Protocol::StartJob>(&effect)) {
                if (holdJobs) {
                    held.push_back(std::move(start->job));
                    continue;
                }
                const auto more = carry(protocol->jobDone(runBackupJob(profile, *protocol->checks(), start->job, {})));
                answers.insert(answers.end(), more.begin(), more.end());
            } else if (const auto* release = std::get_if<Protocol::ReleaseDownload>(&effect)) {
                releasedDownload = release->cancel ? "cancelled" : "released";
            } else if (std::holds_alternative<Protocol::BecameIdle>(effect)) {
                ++idle;
            } else if (std::holds_alternative<Protocol::CancelJobs>(effect)) {
                jobsCancelled = true;
            }
        }
        return answers;
    }

    // The page begins a backup of `kind` and the engine takes its download in, writing
    // `content` where the protocol said; answers the download's name.
    std::string beginAndDownload(const char* kind, const std::string& content) {
        const auto begun = ask(request("begin", {{"kind", kind}}));
        const std::string name = *begun.at(0).textOf("name");
        const auto plan = protocol->takeDownload(name);
        EXPECT_TRUE(plan && !plan->destination.empty());
        if (plan) std::ofstream(plan->destination, std::ios::binary) << content;
        return name;
    }

    std::vector<std::string> folder() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(fs::path(profile) / "backups"))
            names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    tests::TemporaryFolder folderOfTest{"belmora-backup-protocol-XXXXXX"};
    const std::string& profile = folderOfTest.path();
    std::optional<Protocol> protocol;
    ReplyId lastReply = 0;
    bool holdJobs = false;
    std::vector<BackupJob> held;
    std::string releasedDownload;
    int idle = 0;
    bool jobsCancelled = false;
};

TEST_F(BackupRequests, AStateSaysWhetherTodaysBackupIsDueAndWhetherTheRunHasJustStarted) {
    const auto first = ask(request("state"));
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0], answer("ready", {{"dailyDue", true}, {"startOfRun", true}, {"failure", ""}}));
    std::ofstream(fs::path(profile) / "backups" / backupFileName(BackupKind::close, {2026, 7, 15, 8, 0, 0})) << kWhole;
    EXPECT_EQ(ask(request("state")).at(0),
              answer("ready", {{"dailyDue", false}, {"startOfRun", false}, {"failure", ""}}));
}

// The page's 'finish' and the end of its download come in either order.
TEST_F(BackupRequests, ABackupHandedOverAsADownloadIsNamedOnceItIsWhole) {
    for (const bool finishFirst : {true, false}) {
        SCOPED_TRACE(finishFirst ? "finish first" : "download first");
        fs::remove_all(fs::path(profile) / "backups");
        const std::string name = beginAndDownload("import", kWhole);
        std::vector<PageValue> answers;
        if (finishFirst) {
            EXPECT_TRUE(ask(request("finish", {{"name", name}})).empty()) << "the file is still coming";
            EXPECT_TRUE(protocol->busy());
            answers = carry(protocol->downloadFinished());
        } else {
            EXPECT_TRUE(carry(protocol->downloadFinished()).empty());
            answers = ask(request("finish", {{"name", name}}));
        }
        ASSERT_EQ(answers.size(), 1u);
        const std::string saved = backupFileName(BackupKind::beforeImport, kNow);
        EXPECT_EQ(answers[0], answer("saved", {{"name", saved}}));
        EXPECT_EQ(folder(), std::vector<std::string>{saved}) << "the hidden file it came in is gone";
        EXPECT_FALSE(protocol->busy());
        EXPECT_GT(idle, 0);
    }
}

TEST_F(BackupRequests, AFileThatDidNotArriveWholeIsNoBackupAndTheNextStateSaysWhy) {
    const std::string name = beginAndDownload("daily", kWhole.substr(0, 40));
    protocol->downloadFinished();
    const auto answers = ask(request("finish", {{"name", name}}));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(*answers[0].textOf("outcome"), "failed");
    const std::string why = *answers[0].textOf("message");
    EXPECT_NE(why.find("最後まで渡されませんでした"), std::string::npos) << why;
    EXPECT_TRUE(folder().empty());
    EXPECT_EQ(*ask(request("state")).at(0).textOf("failure"), why);

    const std::string again = beginAndDownload("daily", "");
    protocol->downloadFailed("Connection lost");
    carry(protocol->downloadFinished());
    EXPECT_EQ(*ask(request("finish", {{"name", again}})).at(0).textOf("message"),
              "バックアップを保存できませんでした（ファイルを受け取れません: Connection lost）");
}

TEST_F(BackupRequests, WhileOneIsWrittenAnotherDailyIsSkippedAndAnImportBackupRefused) {
    beginAndDownload("close", kWhole);
    EXPECT_EQ(ask(request("begin", {{"kind", "daily"}})).at(0), answer("skipped"));
    EXPECT_EQ(*ask(request("begin", {{"kind", "import"}})).at(0).textOf("message"),
              "前のバックアップの保存がまだ終わっていません。少し待ってからやり直してください。");
}

TEST_F(BackupRequests, RequestsThatCannotBeRightAreRefusedWithTheirReason) {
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
        {request("finish", {{"name", "belmora-backup-x.json"}}), "バックアップの内容が正しく渡されていません。"},
    };
    for (const auto& each : cases) {
        const auto answers = ask(each.message);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0], answer("failed", {{"message", each.said}})) << each.said;
    }
}

TEST_F(BackupRequests, TheListAndAReadGiveWhatTheFolderHolds) {
    const std::string name = beginAndDownload("daily", kWhole);
    protocol->downloadFinished();
    ask(request("finish", {{"name", name}}));
    const std::string saved = backupFileName(BackupKind::daily, kNow);
    const PageValue listed = ask(request("list")).at(0);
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
    const auto download = protocol->takeDownload("belmora-data-20260715-0930.json");
    EXPECT_FALSE(download) << "an export of the user's is no backup";
}

TEST_F(BackupRequests, AbandoningDropsTheDownloadAndTheWriteAndLeavesNoFile) {
    beginAndDownload("close", kWhole);
    carry(protocol->abandon());
    EXPECT_EQ(releasedDownload, "cancelled");
    EXPECT_TRUE(folder().empty());
    EXPECT_FALSE(protocol->busy());

    holdJobs = true;
    const std::string second = beginAndDownload("close", kWhole);
    carry(protocol->downloadFinished());
    EXPECT_TRUE(ask(request("finish", {{"name", second}})).empty());
    ASSERT_EQ(held.size(), 1u);
    carry(protocol->abandon());
    EXPECT_TRUE(jobsCancelled);
    EXPECT_TRUE(folder().empty()) << "the reserved file goes at once";
    EXPECT_TRUE(
        carry(protocol->jobDone(runBackupJob(profile, *protocol->checks(), held[0], [] { return true; }))).empty())
        << "the page is not answered as the window closes";
}

TEST_F(BackupRequests, APageThatWentAwayLeavesNoBackupHalfTakenIn) {
    beginAndDownload("daily", kWhole.substr(0, 10));
    carry(protocol->pageGone());
    EXPECT_EQ(releasedDownload, "cancelled");
    EXPECT_TRUE(folder().empty());
    EXPECT_FALSE(protocol->busy());

    // Asked to finish before it went, the backup is still written.
    const std::string name = beginAndDownload("daily", kWhole);
    ask(request("finish", {{"name", name}}));
    carry(protocol->pageGone());
    carry(protocol->downloadFinished());
    EXPECT_EQ(folder(), std::vector<std::string>{backupFileName(BackupKind::daily, kNow)});
}

}  // namespace
}  // namespace belmora::saving
