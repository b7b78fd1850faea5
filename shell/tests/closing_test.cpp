// Closing the window step by step, without a window: what the program does after each
// answer of the page, each choice of the user and each end of the close bound; and what
// becomes of the downloads the pages start.
#include "saving/closing.h"
#include "saving/export_download.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace belmora::saving {
namespace {

using Call = Closing::Call;

// Turns the effects into words, so that a step can be compared with a plain list, order included.
// A new kind of effect needs a branch of its own here, or it would leave no trace in the list.
std::vector<std::string> described(const Closing::Effects& effects) {
    std::vector<std::string> said;
    for (const auto& effect : effects) {
        if (const auto* call = std::get_if<Closing::CallPage>(&effect)) {
            said.push_back(call->call == Call::prepare   ? "prepare"
                           : call->call == Call::confirm ? "confirm"
                                                         : "finish");
        } else if (const auto* timer = std::get_if<Closing::StartTimer>(&effect)) {
            said.push_back("timer " + std::to_string(timer->milliseconds));
        } else if (std::holds_alternative<Closing::StopTimer>(effect)) {
            said.push_back("stop timer");
        } else if (std::holds_alternative<Closing::SettleWrites>(effect)) {
            said.push_back("settle");
        } else if (std::holds_alternative<Closing::AbandonWrites>(effect)) {
            said.push_back("abandon");
        } else if (std::holds_alternative<Closing::CancelCalls>(effect)) {
            said.push_back("cancel calls");
        } else if (std::holds_alternative<Closing::CloseWindow>(effect)) {
            said.push_back("close");
        }
    }
    return said;
}

using Step = std::function<std::optional<Closing::Effects>(Closing&)>;
// A step returns no value when closing could not be begun, which is different from an empty list:
// that means the step was taken and nothing is to be done.
const Step kBegin = [](Closing& closing) { return closing.begin(); };
// `value` is empty when the page gave no usable answer, as opposed to a plain yes or no.
Step answer(Call call, std::optional<bool> value) {
    return [call, value](Closing& closing) { return closing.answered(call, value); };
}
const Step kSettled = [](Closing& closing) { return closing.settled(); };
const Step kTimedOut = [](Closing& closing) { return closing.timedOut(); };
const Step kPageGone = [](Closing& closing) { return closing.pageGone(); };
const Step kCloseNow = [](Closing& closing) { return closing.closeNow(); };

// The window comes last, after the timer, the open calls and the pending writes have been dealt
// with. Every way to the end in the table has these same four effects.
const std::vector<std::string> kClosed = {"stop timer", "cancel calls", "abandon", "close"};
// Stands for the missing value in the table, so it can be compared like a list of effects.
const std::vector<std::string> kNotBegun = {"(not begun)"};

TEST(Closing, EachAnswerLeadsToTheNextStepOrToTheWindowClosed) {
    struct Case {
        const char* what;
        std::vector<std::pair<Step, std::vector<std::string>>> steps;
    };
    // `prepare` asks whether there is something to lose. On no or no answer, `finish` follows
    // under the timer already running. On yes the timer stops first, so the user may take any time
    // over the question, and a timeout arriving then does nothing. Leaving starts a new 4000 ms;
    // staying makes a later `begin` possible again. Once closed, late answers have no effect.
    const std::vector<Case> cases = {
        {"a page holding nothing to lose",
         {{kBegin, {"timer 4000", "prepare"}},
          {answer(Call::prepare, false), {"finish"}},
          {answer(Call::finish, std::nullopt), {"settle"}},
          {kSettled, kClosed},
          {kBegin, kNotBegun}}},
        {"the user stays, and is asked again next time",
         {{kBegin, {"timer 4000", "prepare"}},
          {answer(Call::prepare, true), {"stop timer", "confirm"}},
          {kTimedOut, {}},
          {answer(Call::confirm, false), {}},
          {kBegin, {"timer 4000", "prepare"}}}},
        {"the user leaves: the backup gets the bound anew",
         {{kBegin, {"timer 4000", "prepare"}},
          {answer(Call::prepare, true), {"stop timer", "confirm"}},
          {answer(Call::confirm, true), {"timer 4000", "finish"}},
          {answer(Call::finish, true), {"settle"}},
          {kTimedOut, kClosed}}},
        {"a page that cannot answer holds nothing to lose",
         {{kBegin, {"timer 4000", "prepare"}}, {answer(Call::prepare, std::nullopt), {"finish"}}, {kBegin, kNotBegun}}},
        {"a question the page cannot ask lets the user go",
         {{kBegin, {"timer 4000", "prepare"}},
          {answer(Call::prepare, true), {"stop timer", "confirm"}},
          {answer(Call::confirm, std::nullopt), {"timer 4000", "finish"}}}},
        {"a hung page is closed when the bound runs out",
         {{kBegin, {"timer 4000", "prepare"}},
          {kTimedOut, kClosed},
          {answer(Call::prepare, false), {}},
          {kSettled, {}}}},
        {"a second signal closes at once",
         {{kBegin, {"timer 4000", "prepare"}}, {kBegin, kNotBegun}, {kCloseNow, kClosed}, {kCloseNow, {}}}},
        {"the page's process ends while it is being asked",
         {{kPageGone, {}}, {kBegin, {"timer 4000", "prepare"}}, {kPageGone, kClosed}}},
    };
    for (const Case& test : cases) {
        // A new object for each case; within a case the steps share it, so each one depends on
        // those before.
        Closing closing;
        int index = 0;
        for (const auto& [step, expected] : test.steps) {
            const auto effects = step(closing);
            EXPECT_EQ(effects ? described(*effects) : kNotBegun, expected) << test.what << ", step " << ++index;
        }
    }
}

TEST(ExportDownloads, OnlyThePagesFilesAreSavedAndThePageHearsHowItEnded) {
    const std::string page = "blob:belmora://app/4f1c2b7e-0000-4000-8000-000000000000";
    struct Case {
        const char* what;
        std::string source;
        bool taken;
        std::string testUri;
        // Two layers: the outer one is empty when no dialog was shown, the inner one when the user
        // cancelled it.
        std::optional<std::optional<std::string>> chosen;  // the dialog's answer, when it was asked
        std::optional<bool> failedByUser;                  // the download failed, cancelled by the user or not
        // Empty when the page is to hear nothing, as for a refused address or a file taken by the
        // backups.
        std::optional<ExportDownload::Report> told;
    };
    const std::vector<Case> cases = {
        {"another address", "https://example.com/x.json", false, "", std::nullopt, std::nullopt, std::nullopt},
        {"a backup's file", page, true, "", std::nullopt, std::nullopt, std::nullopt},
        {"saved where the user chose", page, false, "", std::optional<std::string>("file:///home/u/x.json"),
         std::nullopt, ExportDownload::Report{"saved", "/home/u/x.json"}},
        {"the dialog cancelled", page, false, "", std::optional<std::string>(), true,
         ExportDownload::Report{"cancelled", ""}},
        {"the disk full", page, false, "file:///tmp/x.json", std::nullopt, false,
         ExportDownload::Report{"failed", "No space left"}},
    };
    for (const Case& test : cases) {
        ExportDownload download;
        bool asked = false;
        // The callback answers whether the backups take this file, and the last argument, when not
        // empty, is a place to save to without a dialog.
        const auto decision = download.decide(
            test.source, "belmora-data-20260715-0930.json", [&] { return asked = test.taken; }, test.testUri);
        // The branches follow the order of the decision: a foreign address is refused, then the
        // backups may take the file, then a given place is used, and only then is the user asked.
        if (test.source != page) {
            EXPECT_TRUE(std::holds_alternative<ExportDownload::Refuse>(decision)) << test.what;
            EXPECT_FALSE(asked) << test.what << ": the backups are not asked about a file of elsewhere";
        } else if (test.taken) {
            EXPECT_TRUE(std::holds_alternative<ExportDownload::Taken>(decision)) << test.what;
        } else if (!test.testUri.empty()) {
            EXPECT_EQ(std::get<ExportDownload::SaveTo>(decision).uri, test.testUri) << test.what;
        } else {
            EXPECT_EQ(std::get<ExportDownload::AskUser>(decision).name, "belmora-data-20260715-0930.json") << test.what;
        }
        // The calls come in the order of a real download: the choice, a failure if there was one,
        // then the end. `finished` is called after a failure as well, and it alone returns the
        // report.
        if (test.chosen) download.chosen(*test.chosen);
        if (test.failedByUser) download.failed(*test.failedByUser, *test.failedByUser ? "Cancelled" : "No space left");
        const auto told = download.finished("/home/u/x.json");
        // Stops when only one side has a report, because the lines below dereference both.
        ASSERT_EQ(told.has_value(), test.told.has_value()) << test.what;
        if (told) {
            EXPECT_EQ(told->outcome, test.told->outcome) << test.what;
            // For a saved file the message is its path, for a failure the reason, and for a
            // cancelled download it is empty, although `failed` was given a text.
            EXPECT_EQ(told->message, test.told->message) << test.what;
        }
    }
}

}  // namespace
}  // namespace belmora::saving
