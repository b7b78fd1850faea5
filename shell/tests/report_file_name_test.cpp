// The names of the saved report PDFs: what the user's company and site names become in a
// file name, how long names are cut, and how reports of one name are told apart.
#include "saving/report_file_name.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace belmora::saving {
namespace {

// Repeats a whole string, because the std::string constructor that takes a count repeats a single
// byte and a kanji has three in UTF-8. With zero times the result is empty.
std::string repeated(const std::string& text, int times) {
    std::string result;
    for (int index = 0; index < times; ++index) result += text;
    return result;
}

// These two parts include the underscores next to the company and the site. They take 13 and 26
// bytes, and with the underscore between the names that makes 40.
const std::string kPrefix = "2026年07月_";
const std::string kSuffix = "_月次点検報告書.pdf";

// Company and site are trimmed at the ends, and what a file name must not hold then becomes one
// underscore per character. The underscores of the pattern stay even when a name is empty.
TEST(ReportFileName, WritesTheMonthCompanyAndSiteIntoTheName) {
    struct Case {
        const char* what;
        ReportNameParts parts;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"plain names", {"2026-07", "甲社", "本社工場"}, "2026年07月_甲社_本社工場_月次点検報告書.pdf"},
        {"January, two digits", {"2027-01", "甲社", "本社"}, "2027年01月_甲社_本社_月次点検報告書.pdf"},
        {"a company of one slash", {"2026-07", "/", "本社"}, kPrefix + "__本社" + kSuffix},
        {"a company of two dots stays a part of one name", {"2026-07", "..", "本社"}, kPrefix + ".._本社" + kSuffix},
        {"a path in a name", {"2026-07", "../../etc/passwd", "本社"}, kPrefix + ".._.._etc_passwd_本社" + kSuffix},
        {"characters Windows refuses",
         {"2026-07", "A:B*C?\"D<E>F|G\\H", "本社"},
         kPrefix + "A_B_C__D_E_F_G_H_本社" + kSuffix},
        {"control characters inside", {"2026-07", "甲\n社\t本店", "本\x7f社"}, kPrefix + "甲_社_本店_本_社" + kSuffix},
        {"spaces and line breaks at the ends",
         {"2026-07", "\u3000 甲社\r\n", "\t本社 "},
         kPrefix + "甲社_本社" + kSuffix},
        {"a right-to-left override", {"2026-07", "abc\u202Efdp.exe", "本社"}, kPrefix + "abc_fdp.exe_本社" + kSuffix},
        {"line and paragraph separators",
         {"2026-07", "甲\u2028社\u2029", "本\u2029社"},
         kPrefix + "甲_社_本_社" + kSuffix},
        {"full-width forms are kept", {"2026-07", "甲／乙：丙", "本社？"}, kPrefix + "甲／乙：丙_本社？" + kSuffix},
        {"decomposed kana composed", {"2026-07", "か\u3099す", "本社"}, kPrefix + "がす_本社" + kSuffix},
        {"bytes that are no UTF-8", {"2026-07", "甲\xff社", "本社"}, kPrefix + "甲\uFFFD社_本社" + kSuffix},
        {"empty names", {"2026-07", "", "   "}, kPrefix + "_" + kSuffix},
    };
    for (const Case& test : cases) {
        const auto name = reportFileName(test.parts);
        ASSERT_TRUE(name.has_value()) << test.what;
        EXPECT_EQ(*name, test.expected) << test.what;
        // Without a slash the result stays one name inside the folder, even for a company such as
        // "../../etc/passwd".
        EXPECT_EQ(name->find('/'), std::string::npos) << test.what;
        // As the length is passed, GLib also rejects a zero byte inside the name.
        EXPECT_TRUE(g_utf8_validate(name->c_str(), static_cast<gssize>(name->size()), nullptr)) << test.what;
    }
}

// The limit counts bytes, while cuts fall between characters. A short name is kept whole and the
// long one takes the rest; when both are long, the company is cut to half and the site gets what
// then remains.
TEST(ReportFileName, CutsLongNamesToWhatFileSystemsTakeKeepingTheEnding) {
    struct Case {
        const char* what;
        ReportNameParts parts;
        // With 1 the name carries no number; from 2 on, " (2)" and so on stands before ".pdf" and
        // uses up some of the bytes left for the names.
        int number;
        std::string expected;
    };
    // The fixed parts take 40 bytes ("2026年07月", three "_", the title, ".pdf"): 215 remain.
    const std::vector<Case> cases = {
        {"a company of 300 kanji, the site whole",
         {"2026-07", repeated("会", 300), "本社"},
         1,
         kPrefix + repeated("会", 69) + "_本社" + kSuffix},
        {"a site of 300 kanji, the company whole",
         {"2026-07", "甲社", repeated("場", 300)},
         1,
         kPrefix + "甲社_" + repeated("場", 69) + kSuffix},
        {"both long: half each, cut at a character",
         {"2026-07", repeated("会", 300), repeated("場", 300)},
         1,
         kPrefix + repeated("会", 35) + "_" + repeated("場", 36) + kSuffix},
        {"both long in ASCII: exactly 255 bytes",
         {"2026-07", repeated("A", 300), repeated("B", 300)},
         1,
         kPrefix + repeated("A", 107) + "_" + repeated("B", 108) + kSuffix},
        {"a numbered long name still fits",
         {"2026-07", repeated("A", 300), repeated("B", 300)},
         2,
         kPrefix + repeated("A", 105) + "_" + repeated("B", 106) + "_月次点検報告書 (2).pdf"},
        {"a name that fits exactly is not cut",
         {"2026-07", repeated("A", 100), repeated("B", 115)},
         1,
         kPrefix + repeated("A", 100) + "_" + repeated("B", 115) + kSuffix},
        {"no space left at the cut",
         {"2026-07", repeated("A", 208) + " " + repeated("A", 50), "本社"},
         1,
         kPrefix + repeated("A", 208) + "_本社" + kSuffix},
    };
    // Site whole: 215 - 6 bytes for "本社" leaves 209, which holds 69 kanji (207 bytes). Both long:
    // half of 215 is 107, so the company gets 35 kanji (105 bytes) and the site 36 (108) of the
    // remaining 110. In ASCII that is 107 and 108. The number " (2)" takes 4 bytes, so 211 remain
    // and split into 105 and 106. In the last case the cut at 209 bytes would end in a space,
    // which is dropped to leave 208.
    for (const Case& test : cases) {
        const auto name = reportFileName(test.parts, test.number);
        ASSERT_TRUE(name.has_value()) << test.what;
        EXPECT_EQ(*name, test.expected) << test.what;
        EXPECT_LE(name->size(), kMaxFileNameBytes) << test.what;
        EXPECT_TRUE(g_utf8_validate(name->c_str(), static_cast<gssize>(name->size()), nullptr)) << test.what;
    }
}

// A month key is four ASCII digits, a hyphen and a month from 01 to 12, with nothing after it.
TEST(ReportFileName, RefusesWhatIsNoMonthKey) {
    for (const char* month : {"", "2026-7", "2026-13", "2026-00", "2026/07", "２０２６-07", "2026-07-01", "../..-07"}) {
        EXPECT_FALSE(reportFileName({month, "甲社", "本社"}).has_value()) << month;
        // One bad key makes the whole plan fail, even though the first report is valid, so a
        // caller does not get a partial list of names.
        EXPECT_FALSE(planReportFileNames({{"2026-07", "甲社", "本社"}, {month, "乙社", "本社"}}).has_value()) << month;
    }
}

// A title is text for reading and not a file name, so it keeps slashes and colons and has no
// length limit. Control and format characters are dropped instead of becoming underscores: "甲\n社"
// gives "甲社" here and "甲_社" in a file name.
TEST(ReportFileName, TitlesTheReportByItsOwnNames) {
    struct Case {
        const char* what;
        ReportNameParts parts;
        std::optional<std::string> expected;
    };
    const std::string longName = repeated("会", 300);
    const std::vector<Case> cases = {
        {"plain names", {"2026-07", "甲社", "本社工場"}, "2026年07月_甲社_本社工場_月次点検報告書"},
        {"characters a file name refuses stay",
         {"2026-07", "甲/乙:社", "本社?"},
         "2026年07月_甲/乙:社_本社?_月次点検報告書"},
        {"spaces at the ends go, control and format characters are dropped",
         {"2026-07", "\u3000甲\n社 ", "本\u202E社\t"},
         "2026年07月_甲社_本社_月次点検報告書"},
        {"decomposed text is composed", {"2026-07", "カ\u3099ス", "本社"}, "2026年07月_ガス_本社_月次点検報告書"},
        {"a long name is not cut", {"2026-07", longName, "本社"}, "2026年07月_" + longName + "_本社_月次点検報告書"},
        {"no month key", {"2026-13", "甲社", "本社"}, std::nullopt},
    };
    for (const Case& each : cases) {
        // Both sides are optionals, so this one comparison covers the titles and the refused month
        // key alike.
        EXPECT_EQ(reportTitle(each.parts), each.expected) << each.what;
    }
}

// A report is annual when the month is empty and the year is set. Exactly one of the two must be
// given: with both, or with neither, there is no file name and no title.
TEST(ReportFileName, NamesAnAnnualReportAfterItsYear) {
    struct Case {
        const char* what;
        ReportNameParts parts;
        std::optional<std::string> file;
        std::optional<std::string> title;
    };
    // The year is the last member of ReportNameParts and the month the first, so the month is
    // passed as an empty string.
    const auto annual = [](const char* year, std::string company, std::string site) {
        return ReportNameParts{"", std::move(company), std::move(site), year};
    };
    // With 71 kanji (213 bytes) and "本社" (6 bytes) the cut name comes to 254 bytes, so another
    // kanji would not fit into 255. A year is four ASCII digits without a leading zero. For a
    // company "/" and a site "..", the file name has three underscores in a row, the middle one
    // being the replaced slash.
    const std::vector<Case> cases = {
        {"plain names", annual("2027", "甲社", "本社工場"), "2027年_甲社_本社工場_年次点検報告書.pdf",
         "2027年_甲社_本社工場_年次点検報告書"},
        {"a slash and two dots", annual("2027", "/", ".."), "2027年___.._年次点検報告書.pdf",
         "2027年_/_.._年次点検報告書"},
        // The fixed parts take 36 bytes ("2027年", three "_", the title, ".pdf"): 219 remain.
        {"300 kanji cut to fit", annual("2027", repeated("会", 300), "本社"),
         "2027年_" + repeated("会", 71) + "_本社_年次点検報告書.pdf",
         "2027年_" + repeated("会", 300) + "_本社_年次点検報告書"},
        {"a year of three digits", annual("999", "甲社", "本社"), std::nullopt, std::nullopt},
        {"a year of five digits", annual("20270", "甲社", "本社"), std::nullopt, std::nullopt},
        {"a year with a leading zero", annual("0999", "甲社", "本社"), std::nullopt, std::nullopt},
        {"a month key as the year", annual("2027-04", "甲社", "本社"), std::nullopt, std::nullopt},
        {"full-width digits", annual("２０２７", "甲社", "本社"), std::nullopt, std::nullopt},
        {"a path as the year", annual("../..", "甲社", "本社"), std::nullopt, std::nullopt},
        {"both a month and a year", {"2027-04", "甲社", "本社", "2027"}, std::nullopt, std::nullopt},
        {"neither", {"", "甲社", "本社", ""}, std::nullopt, std::nullopt},
    };
    for (const Case& each : cases) {
        const auto file = reportFileName(each.parts);
        EXPECT_EQ(file, each.file) << each.what;
        // A refused report has no name to measure, so the length is checked only where there is
        // one.
        if (file) EXPECT_LE(file->size(), kMaxFileNameBytes) << each.what;
        EXPECT_EQ(reportTitle(each.parts), each.title) << each.what;
    }
}

// Names are compared as they come out, after replacement: "甲/社" and "甲:社" both become "甲_社".
// Letter case does not tell names apart either, so "abc_main" is numbered after "ABC_Main" but
// keeps its own spelling.
TEST(ReportFileNamePlan, NumbersReportsWhoseNamesCoincide) {
    const ReportNameParts slash{"2026-07", "甲/社", "本社"};
    const ReportNameParts colon{"2026-07", "甲:社", "本社"};
    const ReportNameParts other{"2026-07", "乙社", "本社"};
    const ReportNameParts upper{"2026-07", "ABC", "Main"};
    const ReportNameParts lower{"2026-07", "abc", "main"};
    // The first report of a name goes without a number and later ones count up from 2 in the order
    // given. `slash` stands first and last, with `colon` between them, so the last one gets (3).
    const auto plan = planReportFileNames({slash, other, colon, upper, lower, slash});
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(plan->names, (std::vector<std::string>{
                               kPrefix + "甲_社_本社" + kSuffix,
                               kPrefix + "乙社_本社" + kSuffix,
                               kPrefix + "甲_社_本社_月次点検報告書 (2).pdf",
                               kPrefix + "ABC_Main" + kSuffix,
                               kPrefix + "abc_main_月次点検報告書 (2).pdf",
                               kPrefix + "甲_社_本社_月次点検報告書 (3).pdf",
                           }));
    // The flags run parallel to the names, and true marks a name that carries a number.
    EXPECT_EQ(plan->numbered, (std::vector<bool>{false, false, true, false, true, true}));
}

TEST(ReportFileNamePlan, NumbersAroundFilesOfTheFolderWhenAsked) {
    const ReportNameParts report{"2026-07", "甲社", "本社"};
    const std::set<std::string> folder = {kPrefix + "甲社_本社" + kSuffix,
                                          kPrefix + "甲社_本社_月次点検報告書 (2).pdf"};
    const auto inFolder = [&folder](const std::string& name) { return folder.contains(name); };

    // Without the second argument the folder is not looked at, so the plan hands out names that
    // are already there.
    const auto kept = planReportFileNames({report, report});
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->names, (std::vector<std::string>{kPrefix + "甲社_本社" + kSuffix,
                                                     kPrefix + "甲社_本社_月次点検報告書 (2).pdf"}));

    // Here a name must be free both in the folder and in the plan. The plain name and (2) are in
    // the folder, so the first report gets (3), and the second gets (4) because the plan itself
    // has just used (3).
    const auto numbered = planReportFileNames({report, report}, inFolder);
    ASSERT_TRUE(numbered.has_value());
    EXPECT_EQ(numbered->names, (std::vector<std::string>{kPrefix + "甲社_本社_月次点検報告書 (3).pdf",
                                                         kPrefix + "甲社_本社_月次点検報告書 (4).pdf"}));
    // The first report counts as numbered too, as its plain name was taken by a file.
    EXPECT_EQ(numbered->numbered, (std::vector<bool>{true, true}));
}

// With a predicate that calls every name taken, the search has to end by itself and return no plan
// instead of counting on without end.
TEST(ReportFileNamePlan, GivesUpWhenNoNumberIsFree) {
    const auto plan = planReportFileNames({{"2026-07", "甲社", "本社"}}, [](const std::string&) { return true; });
    EXPECT_FALSE(plan.has_value());
}

}  // namespace
}  // namespace belmora::saving
