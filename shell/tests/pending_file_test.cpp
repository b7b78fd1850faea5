// Saving a file under a temporary name and renaming it into place: what the folder holds
// after a save, after a failed or abandoned one, and the messages the user reads.
#include "saving/pending_file.h"

#include "glib_ownership.h"
#include "unprivileged_user.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace belmora::saving {
namespace {

namespace fs = std::filesystem;

// The text opens with "%PDF-" and closes with "%%EOF" and a line break. The tests that expect a
// refusal break one of these two ends, so a change here has to keep both, and also the byte count
// used by the cut case below.
const std::string kWholePdf = "%PDF-1.5\n1 0 obj << >> endobj\ntrailer << >>\n%%EOF\n";
const std::string kName = "2026年07月_甲社_本社_月次点検報告書.pdf";

// Gives a test its own new temporary folder, so that the listing of that folder is exactly what
// the test and the saving code left there.
class SavedFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ErrorHolder error;
        // GLib hands over an allocated string. GCharPtr owns it, and the path is copied into
        // `folder` before the pointer goes.
        const GCharPtr made(g_dir_make_tmp("belmora-saving-XXXXXX", error.out()));
        ASSERT_TRUE(made) << error.message();
        folder = made.get();
    }
    void TearDown() override { fs::remove_all(folder); }

    static void writeFile(const std::string& path, const std::string& content) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement. A
        // commit on the next line therefore reads the whole content.
        std::ofstream(path, std::ios::binary) << content;
    }
    static std::string readFile(const fs::path& path) {
        std::ifstream file(path, std::ios::binary);
        // A file that cannot be opened reads as an empty string, so a missing file shows up as a
        // failed comparison.
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }
    // Dot files are listed too, so a temporary file left behind shows up here. The names are
    // sorted because a directory iterator promises no order.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // The message of the SaveError `step` throws; none when it throws nothing.
    template <typename Step>
    static std::optional<std::string> failure(Step step) {
        // Exceptions of other types pass through and fail the test, so a result of nullopt means
        // that the step ran to its end.
        try {
            step();
        } catch (const SaveError& error) {
            return error.what();
        }
        return std::nullopt;
    }

    std::string folder;
};

TEST_F(SavedFiles, AWholePdfTakesItsNameAndNothingElseStays) {
    std::string saved;
    {
        // The inner block ends the PendingFile before the folder is listed. The checks below thus
        // also prove that its destructor leaves a committed file alone.
        PendingFile file(folder);
        // The temporary file lies in the target folder itself, which keeps the final rename within
        // one file system.
        EXPECT_EQ(fs::path(file.path()).parent_path(), fs::path(folder));
        EXPECT_TRUE(fs::path(file.path()).filename().string().starts_with(".belmora-"));
        EXPECT_FALSE(fs::exists(file.path())) << "the writer makes the file";
        writeFile(file.path(), kWholePdf);
        saved = file.commitPdf(kName, false);
    }
    EXPECT_EQ(saved, (fs::path(folder) / kName).string());
    EXPECT_EQ(entries(), std::vector<std::string>{kName});
    EXPECT_EQ(readFile(saved), kWholePdf);
}

TEST_F(SavedFiles, AFileLeftUnfinishedIsRemovedAndNoNameIsTaken) {
    struct Case {
        const char* what;
        std::optional<std::string> content;  // none: the writer never made the file
    };
    // The cut case drops the last 7 bytes, "\n%%EOF\n", and keeps the header. The last case has
    // the end marker but not the header, so both ends of the file are covered.
    const std::vector<Case> cases = {
        {"never written", std::nullopt},
        {"empty", ""},
        {"cut short before its end marker", kWholePdf.substr(0, kWholePdf.size() - 7)},
        {"not a PDF", "<html></html>\n%%EOF\n"},
    };
    for (const Case& test : cases) {
        {
            PendingFile file(folder);
            if (test.content) writeFile(file.path(), *test.content);
            // Replacing is allowed here, so the refusal can only come from the content.
            const auto message = failure([&] { file.commitPdf(kName, true); });
            // This must be an ASSERT, since the next line dereferences the message.
            ASSERT_TRUE(message.has_value()) << test.what;
            EXPECT_NE(message->find(kName), std::string::npos) << test.what << ": " << *message;
        }
        // Listed after the block, when the destructor has removed what the failed commit left.
        EXPECT_TRUE(entries().empty()) << test.what;
    }
    {
        PendingFile abandoned(folder);
        writeFile(abandoned.path(), kWholePdf);
    }
    EXPECT_TRUE(entries().empty()) << "a file never committed is removed";
}

TEST_F(SavedFiles, ReplacesAFileOfTheNameOnlyWhenAllowed) {
    const fs::path existing = fs::path(folder) / kName;
    writeFile(existing, "earlier");
    {
        PendingFile file(folder);
        writeFile(file.path(), kWholePdf);
        // The name is taken and replacing is not allowed. The commit has to throw, leave "earlier"
        // in place and let the destructor clear the temporary file.
        const auto message = failure([&] { file.commitPdf(kName, false); });
        EXPECT_EQ(message, "同じ名前のファイルが既にあります: " + kName);
    }
    EXPECT_EQ(readFile(existing), "earlier");
    EXPECT_EQ(entries(), std::vector<std::string>{kName});
    {
        PendingFile file(folder);
        writeFile(file.path(), kWholePdf);
        file.commitPdf(kName, true);
    }
    EXPECT_EQ(readFile(existing), kWholePdf);
    EXPECT_EQ(entries(), std::vector<std::string>{kName});
}

TEST_F(SavedFiles, NeverReplacesAFolderOfTheName) {
    fs::create_directory(fs::path(folder) / kName);
    {
        PendingFile file(folder);
        writeFile(file.path(), kWholePdf);
        // Permission to replace covers files but not folders: the commit throws even with true.
        EXPECT_TRUE(failure([&] { file.commitPdf(kName, true); }).has_value());
    }
    EXPECT_TRUE(fs::is_directory(fs::path(folder) / kName));
    EXPECT_EQ(entries(), std::vector<std::string>{kName});
}

TEST_F(SavedFiles, SaysWhyAFolderTakesNoFile) {
    const std::string missing = (fs::path(folder) / "missing").string();
    const std::string plainFile = (fs::path(folder) / "file").string();
    writeFile(plainFile, "x");
    EXPECT_EQ(failure([&] { checkWritableFolder(missing); }), "保存先のフォルダが見つかりません: " + missing);
    EXPECT_EQ(failure([&] { checkWritableFolder(plainFile); }), "保存先のフォルダが見つかりません: " + plainFile);
    // The constructor checks the folder by itself, so a bad folder is reported before a writer has
    // produced anything.
    EXPECT_EQ(failure([&] { PendingFile file(missing); }), "保存先のフォルダが見つかりません: " + missing);
    EXPECT_EQ(failure([&] { checkWritableFolder(folder); }), std::nullopt);
    EXPECT_EQ(entries(), std::vector<std::string>{"file"}) << "the check leaves nothing behind";
}

TEST_F(SavedFiles, SaysWhenTheFolderRefusesWriting) {
    // The owner may still list and enter the folder but not create entries in it. Root is not held
    // back by these bits, hence the check runs as an unprivileged user.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    const std::string said = tests::asUnprivilegedUser(
        folder, [&] { return failure([&] { checkWritableFolder(folder); }).value_or("(no failure)"); });
    EXPECT_EQ(said, "保存先のフォルダに書き込めません: " + folder);
    // Gives the rights back before TearDown removes the folder. The check above is an EXPECT, so
    // this line is reached even when the message differs.
    fs::permissions(folder, fs::perms::owner_all);
}

TEST_F(SavedFiles, TellsWhetherTheFolderHoldsAName) {
    writeFile((fs::path(folder) / kName).string(), "x");
    EXPECT_TRUE(folderHolds(folder, kName));
    EXPECT_FALSE(folderHolds(folder, "2026年08月_甲社_本社_月次点検報告書.pdf"));
    // The link's target does not exist, so a test that follows links would call the name free.
    fs::create_symlink(fs::path(folder) / "nowhere", fs::path(folder) / "link.pdf");
    EXPECT_TRUE(folderHolds(folder, "link.pdf")) << "a link that leads nowhere is a name taken all the same";
}

}  // namespace
}  // namespace belmora::saving
