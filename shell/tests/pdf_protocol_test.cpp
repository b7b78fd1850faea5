// The report pages' requests to save PDF files, answered without a window: each test plays
// the page (its requests), the dialogs (their answers) and the print (a file written where
// the protocol said, or a failure) and reads the answers and the folder.
#include "saving/pdf_protocol.h"

#include "glib_ownership.h"
#include "temporary_folder.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace belmora::saving {
namespace {

namespace fs = std::filesystem;
using Protocol = PdfProtocol;

// Carries the opening and the closing mark of a PDF file. Tests cut it to 20 or 10 characters to
// get a file that begins rightly but lacks its %%EOF.
const std::string kWholePdf = "%PDF-1.5\n1 0 obj << >> endobj\ntrailer << >>\n%%EOF\n";

// Puts the request's name before the other members: request("write", {{"index", 0}}) becomes
// {request: "write", index: 0}.
PageValue request(const char* name, PageValue::Members more = {}) {
    more.insert(more.begin(), {"request", name});
    return PageValue::object(std::move(more));
}

PageValue report(const char* company, const char* site, const char* month = "2026-07") {
    return PageValue::object({{"month", month}, {"company", company}, {"site", site}});
}

// The name expected for a monthly report of the default month: "2026-07" is written as 2026年07月.
std::string fileName(const std::string& company, const std::string& site) {
    return "2026年07月_" + company + "_" + site + "_月次点検報告書.pdf";
}

// The first two share a company and differ by site only, so a name built from the company alone
// would clash.
const PageValue kThree =
    PageValue::List{report("甲社", "本社工場"), report("甲社", "倉庫"), report("乙社", "第二工場")};

// Plays everything around the protocol. The protocol returns its effects instead of carrying them
// out, so a test moves each step itself: ask() sends a request, `others` then holds the dialog or
// print that was asked for, and the outcome goes back through chosen() or printed().
class PdfRequests : public ::testing::Test {
protected:
    // Sends the request; answers its answers, keeping the other effects for the test.
    std::vector<PageValue> ask(const PageValue& message) { return answers(protocol->receive(++lastReply, message)); }

    // Parts the effects: replies are returned in their order, everything else is moved to
    // `others`, which keeps growing until a test clears it.
    std::vector<PageValue> answers(Protocol::Effects effects) {
        std::vector<PageValue> said;
        for (auto& effect : effects) {
            if (auto* reply = std::get_if<Protocol::Reply>(&effect)) said.push_back(std::move(reply->answer));
            else others.push_back(std::move(effect));
        }
        return said;
    }

    // The print the last 'write' asked for: its id and the local file it writes.
    std::pair<std::uint64_t, std::string> lastPrint() {
        // Searches from the back, because prints of earlier writes are still in the list.
        const auto found = std::find_if(others.rbegin(), others.rend(), [](const Protocol::Effect& effect) {
            return std::holds_alternative<Protocol::Print>(effect);
        });
        EXPECT_NE(found, others.rend()) << "no print was asked for";
        // The EXPECT above does not stop the function, and an ASSERT cannot stand in one that
        // returns a value; this return keeps the end iterator from being dereferenced.
        if (found == others.rend()) return {};
        const auto& print = std::get<Protocol::Print>(*found);
        // Undoes the URI's percent escapes, which the Japanese names would need. The result is a
        // new string to be freed, or null when the URI names no local file.
        const GCharPtr path(g_filename_from_uri(print.fileUri.c_str(), nullptr, nullptr));
        return {print.write, path ? path.get() : ""};
    }

    // Asks to write report `index`, which the print writes as `content` (none: the print
    // fails, as the engine says `failure`); answers the write's answer.
    PageValue writeReport(std::size_t index, const std::optional<std::string>& content = kWholePdf,
                          const std::string& failure = "") {
        const auto asked = ask(request("write", {{"index", index}}));
        // An answer at once means the write was refused and no print was begun.
        if (!asked.empty()) return asked.front();
        const auto [write, path] = lastPrint();
        // The file has to be there before printed() is called, since the protocol then judges what
        // was written.
        if (content) std::ofstream(path, std::ios::binary) << *content;
        // Without content the print fails with the fixed text, whatever `failure` says. With
        // content a non-empty `failure` makes a print that failed although it left a file.
        const auto said = answers(protocol->printed(write, content ? failure : "the printer is gone"));
        return said.empty() ? PageValue() : said.front();
    }

    // Lists every entry, so a temporary file left behind shows up too; sorted because a
    // directory's order is not defined.
    std::vector<std::string> listFolder() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    tests::TemporaryFolder folderOfTest{"belmora-pdf-protocol-XXXXXX"};
    // Initialised from folderOfTest, so it must be declared after it.
    const std::string& folder = folderOfTest.path();
    // Optional so that a test can put a fresh protocol in its place with emplace().
    std::optional<Protocol> protocol{std::in_place};
    // Counted up before each request, so no two requests of a test share an id.
    ReplyId lastReply = 0;
    std::vector<Protocol::Effect> others;
};

TEST_F(PdfRequests, TheMonthsReportsAreSavedIntoTheFolderEachUnderItsOwnName) {
    // With a test folder set, begin is answered at once instead of asking for a folder through a
    // dialog.
    protocol->useTestFolder(folder);
    const auto ready = ask(request("begin", {{"kind", "folder"}, {"reports", kThree}}));
    ASSERT_EQ(ready.size(), 1u);
    const std::vector<std::string> names{fileName("甲社", "本社工場"), fileName("甲社", "倉庫"),
                                         fileName("乙社", "第二工場")};
    // The titles are the file names without ".pdf". Nothing is numbered or existing, as the three
    // names differ and the folder is empty.
    EXPECT_EQ(ready[0], answer("ready", {{"folder", folder},
                                         {"files", PageValue::texts(names)},
                                         {"titles", PageValue::texts({"2026年07月_甲社_本社工場_月次点検報告書",
                                                                      "2026年07月_甲社_倉庫_月次点検報告書",
                                                                      "2026年07月_乙社_第二工場_月次点検報告書"})},
                                         {"numbered", PageValue::List{}},
                                         {"existing", PageValue::List{}}}));
    for (std::size_t index = 0; index < names.size(); ++index) {
        EXPECT_EQ(writeReport(index),
                  answer("saved", {{"file", names[index]}, {"path", (fs::path(folder) / names[index]).string()}}));
    }
    EXPECT_EQ(ask(request("end")).at(0), answer("ended"));
    // Sorted by UTF-8 bytes, which follow the code points: 乙 comes before 甲, and 倉 before 本, so
    // the order is the reverse of the saving.
    EXPECT_EQ(listFolder(), (std::vector<std::string>{names[2], names[1], names[0]}));
}

// A year's annual reports are named after the year; two sites whose names a file name
// cannot tell apart get a number, and a saving ended by the page's process tells the year.
TEST_F(PdfRequests, TheYearsAnnualReportsAreSavedUnderTheYearsNames) {
    protocol->useTestFolder(folder);
    // A "year" member in place of "month" makes the report an annual one.
    const auto annual = [](const char* company, const char* site) {
        return PageValue::object({{"year", "2027"}, {"company", company}, {"site", site}});
    };
    // "/" and ":" both become "_", so the first two reports arrive at the same name and the second
    // gets " (2)". The ".." stays, being only a part of a longer name.
    const PageValue reports = PageValue::List{annual("甲/社", "本社"), annual("甲:社", "本社"), annual("乙社", "..")};
    const std::vector<std::string> names{"2027年_甲_社_本社_年次点検報告書.pdf",
                                         "2027年_甲_社_本社_年次点検報告書 (2).pdf",
                                         "2027年_乙社_.._年次点検報告書.pdf"};
    const auto ready = ask(request("begin", {{"kind", "folder"}, {"reports", reports}}));
    ASSERT_EQ(ready.size(), 1u);
    // The titles keep the characters that the file names had to give up, and `numbered` holds the
    // zero-based index of the report whose name got a number.
    EXPECT_EQ(ready[0], answer("ready", {{"folder", folder},
                                         {"files", PageValue::texts(names)},
                                         {"titles", PageValue::texts({"2027年_甲/社_本社_年次点検報告書",
                                                                      "2027年_甲:社_本社_年次点検報告書",
                                                                      "2027年_乙社_.._年次点検報告書"})},
                                         {"numbered", PageValue::List{1}},
                                         {"existing", PageValue::List{}}}));
    EXPECT_EQ(writeReport(0), answer("saved", {{"file", names[0]}, {"path", (fs::path(folder) / names[0]).string()}}));
    // Only report 0 is saved, so the page goes away with report 1 as the next to write.
    answers(protocol->pageGone());
    EXPECT_EQ(listFolder(), (std::vector<std::string>{names[0]}));
    // Tells report 1 with the company as the page wrote it, 甲:社, but with the numbered file name
    // that was planned for it.
    EXPECT_EQ(ask(request("interrupted")).at(0), answer("interrupted", {{"year", "2027"},
                                                                        {"company", "甲:社"},
                                                                        {"site", "本社"},
                                                                        {"file", names[1]},
                                                                        {"saved", 1},
                                                                        {"total", 3}}));
}

TEST_F(PdfRequests, AFailedPrintSaysWhyAndLeavesNoFile) {
    protocol->useTestFolder(folder);
    // One begin serves both cases: after a failed write the same index can be asked for again.
    ask(request("begin", {{"kind", "one"}, {"reports", PageValue::List{report("甲社", "本社工場")}}}));
    const struct {
        const char* what;
        std::optional<std::string> content;
        std::string said;
    } cases[] = {
        {"failed", std::nullopt, "印刷の処理が失敗しました（the printer is gone）"},
        {"cut short", kWholePdf.substr(0, 20), "PDFが最後まで書き込まれませんでした: " + fileName("甲社", "本社工場")},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(writeReport(0, each.content), answer("failed", {{"message", each.said}})) << each.what;
        EXPECT_TRUE(listFolder().empty()) << each.what;
    }
}

TEST_F(PdfRequests, TheDialogsAnswerWhereOrStopTheSaving) {
    const PageValue one = request("begin", {{"kind", "one"}, {"reports", PageValue::List{report("甲社", "本社工場")}}});
    // No test folder is set in this test, so begin brings no answer yet, only the request for a
    // dialog.
    ask(one);
    ASSERT_EQ(others.size(), 1u);
    const auto* file = std::get_if<Protocol::AskForFile>(&others[0]);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->suggestedName, fileName("甲社", "本社工場"));
    EXPECT_EQ(file->lastFolder, "");
    // A dismissed dialog ends the saving, which is why the same begin is accepted again right
    // after.
    EXPECT_EQ(answers(protocol->chosen(false, std::nullopt)).at(0), answer("cancelled"));
    ask(one);
    // The dialog was confirmed but gave no local path, so there is nowhere to write: a failure
    // with a reason, not a cancel.
    EXPECT_EQ(answers(protocol->chosen(true, std::nullopt)).at(0),
              answer("failed", {{"message", "このPCのフォルダを選んでください。"}}));

    // The name the user typed is taken as it is; the dialog has asked before replacing.
    ask(one);
    std::ofstream(fs::path(folder) / "月報.pdf") << "older";
    const PageValue ready = answers(protocol->chosen(true, (fs::path(folder) / "月報.pdf").string())).at(0);
    EXPECT_EQ(ready["files"], PageValue::texts({"月報.pdf"}));
    // The file is there, yet it is not listed, so no settle request is needed before the write.
    EXPECT_EQ(ready["existing"], PageValue::List{});
    EXPECT_EQ(*writeReport(0).textOf("outcome"), "saved");

    // Drops the earlier dialogs and the print, so that the folder dialog is the only effect
    // counted below.
    others.clear();
    ask(request("begin", {{"kind", "folder"}, {"reports", kThree}}));
    ASSERT_EQ(others.size(), 1u);
    const auto* chooser = std::get_if<Protocol::AskForFolder>(&others[0]);
    ASSERT_TRUE(chooser);
    EXPECT_EQ(chooser->lastFolder, folder) << "the dialogs open where the last file went";
    // The folder dialog is still unanswered, so a second begin is refused rather than replacing
    // the first.
    EXPECT_EQ(ask(request("begin", {{"kind", "folder"}, {"reports", kThree}})).at(0),
              answer("failed", {{"message", "前の保存がまだ終わっていません。"}}));
}

TEST_F(PdfRequests, FilesOfThePlannedNamesWaitForTheUsersChoice) {
    protocol->useTestFolder(folder);
    // Takes the planned name of report 1 before the saving begins.
    std::ofstream(fs::path(folder) / fileName("甲社", "倉庫")) << "older";
    const PageValue begin = request("begin", {{"kind", "folder"}, {"reports", kThree}});
    EXPECT_EQ(ask(begin).at(0)["existing"], PageValue::texts({fileName("甲社", "倉庫")}));
    EXPECT_EQ(writeReport(0), answer("failed", {{"message", "保存の準備ができていません。"}}))
        << "nothing is written before";
    // "number" leaves the older file alone and plans the next free name, so index 1 appears in
    // `numbered`.
    const PageValue numbered = ask(request("settle", {{"existing", "number"}})).at(0);
    EXPECT_EQ(numbered["files"].list()->at(1), PageValue("2026年07月_甲社_倉庫_月次点検報告書 (2).pdf"));
    EXPECT_EQ(numbered["numbered"], PageValue::List{PageValue(1)});
    // Nothing has been written yet, so the older file is found again and the choice is open once
    // more.
    ask(begin);
    // "overwrite" keeps the planned name without a number.
    EXPECT_EQ(ask(request("settle", {{"existing", "overwrite"}})).at(0)["files"].list()->at(1),
              PageValue(fileName("甲社", "倉庫")));
    EXPECT_EQ(*writeReport(1).textOf("outcome"), "saved");
    // Reads the file back: the outcome "saved" alone would not show that the older content is
    // gone.
    std::ifstream replaced(fs::path(folder) / fileName("甲社", "倉庫"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(replaced), {}), kWholePdf);
}

TEST_F(PdfRequests, RequestsThatCannotBeRightAreRefusedWithTheirReason) {
    protocol->useTestFolder(folder);
    // All of these run before any begin has succeeded, so write and settle find no saving. The
    // begins fail in turn for an empty list, no list, kind "one" with three reports, an unknown
    // kind, a list entry that is no object, and month 13.
    const struct {
        PageValue message;
        const char* said;
    } cases[] = {
        {request("print"), "不明な要求です。"},
        {request("write", {{"index", 0}}), "保存の準備ができていません。"},
        {request("settle", {{"existing", "overwrite"}}), "保存の準備ができていません。"},
        {request("begin", {{"kind", "folder"}, {"reports", PageValue::List{}}}),
         "保存する報告書が正しく指定されていません。"},
        {request("begin", {{"kind", "folder"}}), "保存する報告書が正しく指定されていません。"},
        {request("begin", {{"kind", "one"}, {"reports", kThree}}), "保存する報告書が正しく指定されていません。"},
        {request("begin", {{"kind", "all"}, {"reports", kThree}}), "保存する報告書が正しく指定されていません。"},
        {request("begin", {{"kind", "folder"}, {"reports", PageValue::List{PageValue("甲社")}}}),
         "保存する報告書が正しく指定されていません。"},
        {request("begin", {{"kind", "one"}, {"reports", PageValue::List{report("甲社", "本社", "2026-13")}}}),
         "報告書の月が正しくありません。"},
    };
    for (const auto& each : cases)
        EXPECT_EQ(ask(each.message).at(0), answer("failed", {{"message", each.said}})) << each.said;
    // A valid begin, so that only the index is wrong below.
    ask(request("begin", {{"kind", "folder"}, {"reports", kThree}}));
    // Three reports allow the indexes 0 to 2: 3 is just past the end, 0.5 is no whole number, and
    // the text "0" is not converted.
    for (const PageValue& index : {PageValue(3), PageValue(-1), PageValue(0.5), PageValue("0"), PageValue()}) {
        EXPECT_EQ(ask(request("write", {{"index", index}})).at(0),
                  answer("failed", {{"message", "保存の準備ができていません。"}}));
    }
    const fs::path missing = fs::path(folder) / "missing";
    protocol->useTestFolder(missing);
    // The missing folder is told at begin, before the page has prepared any report for print.
    EXPECT_EQ(ask(request("begin", {{"kind", "folder"}, {"reports", kThree}})).at(0),
              answer("failed", {{"message", "保存先のフォルダが見つかりません: " + missing.string()}}));
}

// The page's process ends at some moment of a saving of three reports; the reloaded page
// asks once which report was not saved.
TEST_F(PdfRequests, ASavingWhosePageWentAwayEndsFailedForTheReportBeingWritten) {
    // The report told is the one at index `written`: with 1 saved it is the second, 倉庫, and
    // `saved` says 1 of 3. With all 3 saved no report is left to tell.
    const struct {
        const char* moment;
        std::size_t written;  // reports saved before
        bool printing;        // the next one is being printed
        std::optional<PageValue> told;
        bool failed = false;  // the next one's print failed as the page went, before it was gone
    } cases[] = {
        {"before the first write", 0, false,
         answer("interrupted", {{"month", "2026-07"},
                                {"company", "甲社"},
                                {"site", "本社工場"},
                                {"file", fileName("甲社", "本社工場")},
                                {"saved", 0},
                                {"total", 3}})},
        {"while the second is printed", 1, true,
         answer("interrupted", {{"month", "2026-07"},
                                {"company", "甲社"},
                                {"site", "倉庫"},
                                {"file", fileName("甲社", "倉庫")},
                                {"saved", 1},
                                {"total", 3}})},
        {"between the second and the third", 2, false,
         answer("interrupted", {{"month", "2026-07"},
                                {"company", "乙社"},
                                {"site", "第二工場"},
                                {"file", fileName("乙社", "第二工場")},
                                {"saved", 2},
                                {"total", 3}})},
        {"once all are written", 3, false, answer("none")},
        {"the second's print failed as the page went", 1, false,
         answer("interrupted", {{"month", "2026-07"},
                                {"company", "甲社"},
                                {"site", "倉庫"},
                                {"file", fileName("甲社", "倉庫")},
                                {"saved", 1},
                                {"total", 3}}),
         true},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.moment);
        // The cases share one folder, so the files of the case before are cleared away; the new
        // protocol below forgets its saving likewise.
        for (const auto& entry : fs::directory_iterator(folder)) fs::remove(entry.path());
        protocol.emplace();
        protocol->useTestFolder(folder);
        ask(request("begin", {{"kind", "folder"}, {"reports", kThree}}));
        for (std::size_t index = 0; index < each.written; ++index) writeReport(index);
        // The file is complete but the engine reports a failure, so the report does not count as
        // saved and remains the one to tell.
        if (each.failed) writeReport(each.written, kWholePdf, "the page's process ended");
        std::string printing;
        std::uint64_t write = 0;
        if (each.printing) {
            // No answer yet: the write is answered only once printed() is called.
            EXPECT_TRUE(ask(request("write", {{"index", each.written}})).empty());
            std::tie(write, printing) = lastPrint();
            // A file cut off after 10 characters stands for a print still under way.
            std::ofstream(printing, std::ios::binary) << kWholePdf.substr(0, 10);
        }
        answers(protocol->pageGone());
        EXPECT_EQ(listFolder().size(), each.written) << "only the files saved before, no temporary one";
        if (each.printing) {
            std::ofstream(printing, std::ios::binary) << kWholePdf;  // the print goes on writing
            // The write's id still tells the protocol which file to clear away, but the page that
            // asked is gone, so there is no one to answer.
            EXPECT_TRUE(answers(protocol->printed(write, "")).empty());
            EXPECT_EQ(listFolder().size(), each.written) << "what the print wrote afterwards is removed";
        }
        EXPECT_EQ(ask(request("interrupted")).at(0), *each.told);
        EXPECT_EQ(ask(request("interrupted")).at(0), answer("none")) << "told once";
    }
}

TEST_F(PdfRequests, APageThatWentAwayWhileADialogWasOpenClosesIt) {
    ask(request("begin", {{"kind", "folder"}, {"reports", kThree}}));
    // Drops the request for the dialog, so that what pageGone() brings stands alone.
    others.clear();
    answers(protocol->pageGone());
    ASSERT_EQ(others.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<Protocol::CloseDialog>(others[0]));
    EXPECT_TRUE(answers(protocol->chosen(true, folder)).empty()) << "a late answer of the dialog starts nothing";
    // No folder had been chosen, so no report was due to be written and there is nothing to tell.
    EXPECT_EQ(ask(request("interrupted")).at(0), answer("none"));
}

}  // namespace
}  // namespace belmora::saving
