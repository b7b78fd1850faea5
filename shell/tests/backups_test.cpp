// The backups of the store: their names, the keep rules over a table of dates, and the
// folder they live in (made private, refused when replaced by a link or a file).
#include "saving/backups.h"

#include "glib_ownership.h"
#include "unprivileged_user.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace belmora::saving {
namespace {

namespace fs = std::filesystem;

// Leaving out the time gives noon, 12:00:00. `dailyRun` builds its names through the same default,
// so `daily(at(2026, 7, 8))` is exactly the name it makes for that day.
LocalTime at(int year, int month, int day, int hour = 12, int minute = 0, int second = 0) {
    return {year, month, day, hour, minute, second};
}

std::string daily(const LocalTime& time) {
    return backupFileName(BackupKind::daily, time);
}

std::string beforeImport(const LocalTime& time) {
    return backupFileName(BackupKind::beforeImport, time);
}

std::string atClose(const LocalTime& time) {
    return backupFileName(BackupKind::close, time);
}

// The list is taken by value, so the caller's own stays as it was. Sorting both sides lets the
// tests compare names without depending on the order of a directory or of `backupsToRemove`.
std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

TEST(BackupNames, CarryKindAndLocalTime) {
    EXPECT_EQ(daily(at(2026, 7, 5, 8, 3, 9)), "belmora-backup-20260705-080309.json");
    EXPECT_EQ(beforeImport(at(2026, 12, 31, 23, 59, 59)), "belmora-backup-20261231-235959-import.json");
    EXPECT_EQ(atClose(at(2026, 7, 5, 18, 3, 9)), "belmora-backup-20260705-180309-close.json");
    // The name is built and parsed back for each kind. The second time is a leap day at midnight,
    // so a date that exists only in some years and a time of zeros must survive the trip too.
    for (const LocalTime& time : {at(2026, 7, 5, 8, 3, 9), at(2024, 2, 29, 0, 0, 0)}) {
        for (const BackupKind kind : {BackupKind::daily, BackupKind::close, BackupKind::beforeImport}) {
            const auto parsed = parseBackupName(backupFileName(kind, time));
            // Stops the test when the name was not understood, because the lines below dereference
            // `parsed`.
            ASSERT_TRUE(parsed);
            EXPECT_EQ(parsed->kind, kind);
            EXPECT_EQ(parsed->time, time);
        }
    }
}

TEST(BackupNames, OtherNamesAreNotBackups) {
    // Several names break just one rule: 20260230 is a thirtieth of February, 250309 has hour 25,
    // 2026075 is a digit short, and `+0260705` has eight characters but starts with a sign that a
    // lenient number parser would accept.
    for (const char* name :
         {"belmora-data-20260705-0803.json", "belmora-backup-20260705-080309.json.part", ".belmora-XXXXXX.part",
          "belmora-backup-20260230-080309.json", "belmora-backup-20260705-250309.json",
          "belmora-backup-2026075-080309.json", "belmora-backup-20260705_080309.json",
          "belmora-backup-20260705-080309-other.json", "belmora-backup-+0260705-080309.json", "notes.txt"}) {
        EXPECT_FALSE(parseBackupName(name)) << name;
    }
}

// One row of the table below: `backupsToRemove(names, now)` must give `removed`, in whatever
// order. A name that is not in `removed` is thereby required to stay, and `what` is printed when
// the row fails.
struct KeepCase {
    const char* what;
    LocalTime now;
    std::vector<std::string> names;
    std::vector<std::string> removed;
};

// Daily backups on each of the `days` days up to and including `last`, at noon.
std::vector<std::string> dailyRun(const LocalTime& last, int days) {
    std::vector<std::string> names;
    // GLib does the calendar arithmetic, so a run can cross the end of a month: ten days up to 3
    // July reach back to 24 June.
    const Owned<GDateTime, g_date_time_unref> end(g_date_time_new_local(last.year, last.month, last.day, 12, 0, 0));
    for (int back = 0; back < days; ++back) {
        // Counts back from `end` on each turn, so `back` 0 gives `last` itself and the names come
        // out newest first.
        const Owned<GDateTime, g_date_time_unref> day(g_date_time_add_days(end.get(), -back));
        names.push_back(daily(at(g_date_time_get_year(day.get()), g_date_time_get_month(day.get()),
                                 g_date_time_get_day_of_month(day.get()))));
    }
    return names;
}

// Appends to a copy, so calls can be nested, as one row of the table does.
std::vector<std::string> plus(std::vector<std::string> names, const std::vector<std::string>& more) {
    names.insert(names.end(), more.begin(), more.end());
    return names;
}

// Days are counted, not files. When 9 July has backups of 12, 18 and 19 o'clock, only the last
// stays, and 8 July is then the eighth day and goes. A date ahead of the clock takes a place as
// well: 1 January 2027 is the first of the seven, 14 to 9 July are the other six, and 8 July is
// pushed out.
TEST(BackupKeepRules, TableOfDates) {
    // The runs that end on 15 July hold a backup of noon, three hours after this `now`, and it
    // must still count as that day's backup.
    const LocalTime now = at(2026, 7, 15, 9, 0, 0);
    // The seven newest days are kept, then the newest backup of each of twelve months, the current
    // month included. Of ten days up to 3 July, the seven reach back to 27 June; June's newest,
    // the 30th, is among them, so 26, 25 and 24 June go. Seen from July 2026 the twelfth month is
    // August 2025, so its 31st stays and 31 July 2025 goes. Import backups have their own limit:
    // thirty days before 15 July 09:00:00 is 15 June 09:00:00, which stays, while 08:59:59 goes.
    const std::vector<KeepCase> cases{
        {"seven days or fewer: all kept", now, dailyRun(at(2026, 7, 15), 7), {}},
        {"the eighth newest goes when it shares its month with newer ones",
         now,
         dailyRun(at(2026, 7, 15), 8),
         {daily(at(2026, 7, 8))}},
        {"past the seven newest, a month whose newest is among them keeps no more",
         now,
         dailyRun(at(2026, 7, 3), 10),
         {daily(at(2026, 6, 24)), daily(at(2026, 6, 25)), daily(at(2026, 6, 26))}},
        {"the newest of each of the last 12 months; the 13th month back goes",
         now,
         {daily(at(2026, 7, 1)), daily(at(2026, 6, 30)), daily(at(2026, 6, 2)), daily(at(2026, 1, 31)),
          daily(at(2026, 1, 5)), daily(at(2025, 8, 31)), daily(at(2025, 8, 1)), daily(at(2025, 7, 31)),
          daily(at(2024, 12, 24)), daily(at(2025, 12, 31))},
         {daily(at(2025, 8, 1)), daily(at(2025, 7, 31)), daily(at(2024, 12, 24))}},
        {"…and once past the seven newest, only one per month is kept",
         now,
         {daily(at(2026, 7, 14)), daily(at(2026, 7, 13)), daily(at(2026, 7, 12)), daily(at(2026, 7, 11)),
          daily(at(2026, 7, 10)), daily(at(2026, 7, 9)), daily(at(2026, 7, 8)), daily(at(2026, 6, 30)),
          daily(at(2026, 6, 2)), daily(at(2026, 1, 31)), daily(at(2026, 1, 5)), daily(at(2025, 8, 31)),
          daily(at(2025, 8, 1)), daily(at(2025, 7, 31))},
         {daily(at(2026, 6, 2)), daily(at(2026, 1, 5)), daily(at(2025, 8, 1)), daily(at(2025, 7, 31))}},
        {"an import backup is kept for 30 days to the second",
         now,
         {beforeImport(at(2026, 7, 15, 8, 59, 59)), beforeImport(at(2026, 6, 15, 9, 0, 0)),
          beforeImport(at(2026, 6, 15, 8, 59, 59)), beforeImport(at(2025, 7, 15, 9, 0, 0))},
         {beforeImport(at(2026, 6, 15, 8, 59, 59)), beforeImport(at(2025, 7, 15, 9, 0, 0))}},
        {"import backups neither count among the seven daily ones nor keep a month",
         now,
         plus(dailyRun(at(2026, 7, 15), 8), {beforeImport(at(2026, 7, 15, 10)), beforeImport(at(2026, 7, 14))}),
         {daily(at(2026, 7, 8))}},
        {"over a new year, the months run back into the year before",
         at(2026, 1, 10),
         {daily(at(2025, 12, 31)), daily(at(2025, 12, 1)), daily(at(2025, 2, 28)), daily(at(2025, 1, 31)),
          daily(at(2026, 1, 9)), daily(at(2026, 1, 8)), daily(at(2026, 1, 7)), daily(at(2026, 1, 6)),
          daily(at(2026, 1, 5))},
         {daily(at(2025, 1, 31))}},
        {"a backup dated after now (the clock was set back) counts as the newest",
         at(2026, 7, 15),
         plus(dailyRun(at(2026, 7, 14), 7), {daily(at(2027, 1, 1)), beforeImport(at(2027, 1, 1))}),
         {daily(at(2026, 7, 8))}},
        {"names of other files are never removed",
         now,
         plus(dailyRun(at(2026, 7, 15), 7), {"belmora-data-20200101-0000.json", "notes.txt"}),
         {}},
        // Closing backups join the daily ones: a day of several keeps its newest, and seven
        // such days are kept, however many closes each day had.
        {"of a day's daily and closing backups the newest is kept",
         now,
         {daily(at(2026, 7, 15, 8)), atClose(at(2026, 7, 15, 10)), atClose(at(2026, 7, 15, 12)),
          daily(at(2026, 7, 14, 8))},
         {daily(at(2026, 7, 15, 8)), atClose(at(2026, 7, 15, 10))}},
        {"seven days of several closes each are all seven kept, by their newest",
         now,
         plus(plus(dailyRun(at(2026, 7, 15), 7), {atClose(at(2026, 7, 15, 18)), atClose(at(2026, 7, 14, 18)),
                                                  atClose(at(2026, 7, 9, 18)), atClose(at(2026, 7, 9, 19))}),
              {atClose(at(2026, 7, 8, 18))}),
         {daily(at(2026, 7, 15)), daily(at(2026, 7, 14)), daily(at(2026, 7, 9)), atClose(at(2026, 7, 9, 18)),
          atClose(at(2026, 7, 8, 18))}},
        {"a month's newest may be a closing backup",
         now,
         plus(dailyRun(at(2026, 7, 15), 7),
              {atClose(at(2026, 3, 31, 18)), daily(at(2026, 3, 31, 8)), daily(at(2026, 3, 2))}),
         {daily(at(2026, 3, 31, 8)), daily(at(2026, 3, 2))}},
    };
    for (const KeepCase& keep : cases) {
        // The whole lists are compared, so a name returned twice fails just as a missing or an
        // extra one does.
        EXPECT_EQ(sorted(backupsToRemove(keep.names, keep.now)), sorted(keep.removed)) << keep.what;
    }
}

TEST(BackupKeepRules, DailyBackupIsDueOncePerDay) {
    // One second past midnight: a backup of 23:59:59 is only two seconds old here, yet it belongs
    // to the day before.
    const LocalTime morning = at(2026, 7, 15, 0, 0, 1);
    EXPECT_TRUE(dailyBackupDue({}, morning));
    // The import backup is of the same day, but it does not stand in for the daily one.
    EXPECT_TRUE(dailyBackupDue({daily(at(2026, 7, 14, 23, 59, 59)), atClose(at(2026, 7, 14, 23, 59, 59)),
                                beforeImport(at(2026, 7, 15, 0, 0, 0))},
                               morning));
    EXPECT_FALSE(dailyBackupDue({atClose(at(2026, 7, 15, 0, 0, 0))}, morning))
        << "the day's closing backup is its daily one";
    // Nearly 24 hours lie between the two times, but the date is the same, so nothing is due. One
    // second later, at midnight, the next backup is.
    EXPECT_FALSE(dailyBackupDue({daily(at(2026, 7, 15, 0, 0, 0))}, at(2026, 7, 15, 23, 59, 59)));
    EXPECT_TRUE(dailyBackupDue({daily(at(2026, 7, 15, 0, 0, 0))}, at(2026, 7, 16, 0, 0, 0)));
    // Same day and month, one year apart: the year has to be compared too.
    EXPECT_TRUE(dailyBackupDue({daily(at(2025, 7, 15))}, at(2026, 7, 15)));
}

// ---- The folder ------------------------------------------------------------------------------

const std::string kWhole =
    R"({"format":"belmora-data","formatVersion":1,"programVersion":"2.3.4","exportedAt":"2026-07-15T00:00:00.000Z","documentCount":2,)"
    "\n\"meta\":[],\n\"documents\":[\n{\"path\":\"users/local-user\",\"data\":{}},\n"
    "{\"path\":\"users/local-user/companies/c1\",\"data\":{}}\n]}\n";

// Gives each test a new temporary profile folder. `backups` is only the path where the folder is
// expected; constructing a `BackupFolder` on the profile creates it, which is why tests that write
// there directly construct one first.
class BackupFolders : public ::testing::Test {
protected:
    void SetUp() override {
        ErrorHolder error;
        const GCharPtr made(g_dir_make_tmp("belmora-backups-XXXXXX", error.out()));
        // Ends the set-up before a null `made` could be copied into a `std::string`.
        ASSERT_TRUE(made) << error.message();
        profile = made.get();
        backups = fs::path(profile) / "backups";
    }
    void TearDown() override {
        // Removing entries needs write and search permission on the folder that holds them. Only
        // the profile itself is widened here, so a test that narrows `backups` has to widen it
        // again before it ends.
        fs::permissions(profile, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(profile);
    }

    // Uses `lstat`, so a link is reported as itself and not as its target. When the call fails,
    // the expectation is recorded and the zeroed `status` gives mode 0.
    static unsigned modeOf(const fs::path& path) {
        struct stat status {};
        EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
        // Drops the bits of the file type and keeps the permissions with the setuid, setgid and
        // sticky bits, so a stray special bit would also fail a comparison with 0700 or 0600.
        return status.st_mode & 07777;
    }
    static void writeFile(const fs::path& path, const std::string& content) {
        // The stream is a temporary, so the content is flushed and the file closed before the
        // function returns. An existing file is emptied first and keeps its mode.
        std::ofstream(path, std::ios::binary) << content;
    }
    // Runs the step and hands back the message of its `SaveError`, so a test can look for the
    // words the user would see. An exception of another type is not caught here and fails the
    // test.
    template <typename Step>
    static std::string failure(Step step) {
        try {
            step();
        } catch (const SaveError& error) {
            return error.what();
        }
        // Holds none of the phrases the tests search for, so a step that wrongly succeeds fails
        // the search.
        return "(no failure)";
    }

    std::string profile;
    fs::path backups;
};

TEST_F(BackupFolders, IsMadePrivateAndItsFilesAreTheUsersAlone) {
    {
        BackupFolder folder(profile);
        EXPECT_EQ(folder.path(), backups.string());
        EXPECT_EQ(folder.write(BackupKind::daily, at(2026, 7, 15, 9, 30, 5), kWhole),
                  "belmora-backup-20260715-093005.json");
    }
    EXPECT_EQ(modeOf(backups), 0700u);
    EXPECT_EQ(modeOf(backups / "belmora-backup-20260715-093005.json"), 0600u);
    // Makes the mode 0741, with one bit for the group and one for others. Opening the folder again
    // has to take both away and leave the backup inside alone.
    fs::permissions(backups, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_exec);
    BackupFolder again(profile);
    EXPECT_EQ(modeOf(backups), 0700u) << "a folder made wider is narrowed";
    EXPECT_EQ(again.list().size(), 1u);
}

TEST_F(BackupFolders, TwoBackupsOfOneSecondTakeTheNextFreeSecond) {
    BackupFolder folder(profile);
    EXPECT_EQ(folder.write(BackupKind::beforeImport, at(2026, 12, 31, 23, 59, 59), kWhole),
              beforeImport(at(2026, 12, 31, 23, 59, 59)));
    // The import name of 23:59:59 is taken, so one second is added, and the carry runs through
    // minute, hour, day and month into the year: 2027-01-01 00:00:00.
    EXPECT_EQ(folder.write(BackupKind::beforeImport, at(2026, 12, 31, 23, 59, 59), kWhole),
              beforeImport(at(2027, 1, 1, 0, 0, 0)));
    // The same second is still free for a daily backup, because its file name lacks the `-import`
    // ending.
    EXPECT_EQ(folder.write(BackupKind::daily, at(2026, 12, 31, 23, 59, 59), kWhole),
              daily(at(2026, 12, 31, 23, 59, 59)));
}

TEST_F(BackupFolders, ListsNewestFirstWithKindSizeAndCount) {
    BackupFolder folder(profile);
    folder.write(BackupKind::daily, at(2026, 7, 14), kWhole);
    folder.write(BackupKind::beforeImport, at(2026, 7, 15, 8), kWhole);
    // Placed directly in the folder from here on, after the last `write`, so no keep rule runs
    // over these entries.
    writeFile(backups / daily(at(2026, 7, 13)), kWhole.substr(0, kWhole.size() / 2));  // cut short
    writeFile(backups / daily(at(2026, 7, 12)), "{\"format\":\"other\"}\n");           // foreign
    writeFile(backups / "belmora-data-20260715-0800.json", kWhole);                    // not a backup's name
    fs::create_directory(backups / daily(at(2026, 7, 11)));                            // not a file
    const auto entries = folder.list();
    // Five entries: the two written, the one cut short, the foreign one and the directory. Only
    // the file whose name is not a backup's is left out. The test stops on another count, since
    // the lines below index the list.
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].name, beforeImport(at(2026, 7, 15, 8)));
    EXPECT_EQ(entries[0].kind, BackupKind::beforeImport);
    EXPECT_TRUE(entries[0].readable);
    EXPECT_EQ(entries[0].size, kWhole.size());
    // The count matches both `documentCount` in `kWhole` and the two documents it really holds.
    EXPECT_EQ(entries[0].documents, 2u);
    EXPECT_EQ(entries[1].name, daily(at(2026, 7, 14)));
    EXPECT_EQ(entries[1].kind, BackupKind::daily);
    EXPECT_TRUE(entries[1].readable);
    // Entries 2 to 4 are 13, 12 and 11 July: damaged, foreign and a directory. They stay in the
    // list, marked unreadable and without a document count.
    for (std::size_t index = 2; index < entries.size(); ++index) {
        EXPECT_FALSE(entries[index].readable) << entries[index].name;
        EXPECT_FALSE(entries[index].documents) << entries[index].name;
    }
}

// The times in the two names are equal, so only the time of last writing can decide the order.
TEST_F(BackupFolders, OfTwoBackupsNamedWithOneSecondTheOneWrittenLaterIsListedFirst) {
    BackupFolder folder(profile);
    const std::string first = folder.write(BackupKind::daily, at(2026, 7, 15, 9), kWhole);
    const std::string second = folder.write(BackupKind::beforeImport, at(2026, 7, 15, 9), kWhole);
    const auto now = fs::last_write_time(backups / first);
    // Both orders are tried, so a list that decided by kind or by name would fail one of the two
    // rounds.
    for (const auto& [earlier, later] : {std::pair{first, second}, std::pair{second, first}}) {
        fs::last_write_time(backups / earlier, now);
        // The gap is a single millisecond, so file times compared in whole seconds would not tell
        // the two apart.
        fs::last_write_time(backups / later, now + std::chrono::milliseconds(1));
        const auto entries = folder.list();
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0].name, later);
        EXPECT_EQ(entries[1].name, earlier);
    }
}

TEST_F(BackupFolders, ReadsOnlyListedReadableBackups) {
    BackupFolder folder(profile);
    const std::string name = folder.write(BackupKind::daily, at(2026, 7, 14), kWhole);
    EXPECT_EQ(folder.read(name), kWhole);
    writeFile(backups / daily(at(2026, 7, 13)), kWhole.substr(0, 100));
    // The link leads to a whole, readable backup, so the refusal below can only come from its
    // being a link.
    fs::create_symlink(backups / name, backups / daily(at(2026, 7, 12)));
    // Its content is a valid backup, so reading `../secret.json` must fail because of the name and
    // place, not the content.
    writeFile(fs::path(profile) / "secret.json", kWhole);
    EXPECT_NE(failure([&] { folder.read(daily(at(2026, 7, 13))); }).find("壊れている"), std::string::npos);
    EXPECT_NE(failure([&] { folder.read(daily(at(2026, 7, 12))); }).find("戻せません"), std::string::npos)
        << "a link in the folder is no backup";
    // A path upwards, a name not in the folder, the full path of a real backup, and an empty name:
    // `read` takes only a bare name that the folder lists.
    for (const std::string& other :
         std::vector<std::string>{"../secret.json", "secret.json", backups.string() + "/" + name, ""}) {
        EXPECT_NE(failure([&] { folder.read(other); }).find("見つかりません"), std::string::npos) << other;
    }
}

TEST_F(BackupFolders, WritingRemovesWhatTheRulesNoLongerKeep) {
    BackupFolder folder(profile);
    // Writing the files directly bypasses the keep rules, so 14 back to 8 July and the old import
    // backup are all there until the one `write` below.
    for (const std::string& name : dailyRun(at(2026, 7, 14), 7)) writeFile(backups / name, kWhole);
    writeFile(backups / beforeImport(at(2026, 6, 1)), kWhole);
    writeFile(backups / "notes.txt", "mine");
    // Makes 15 July the eighth day, so 8 July goes. The import backup of 1 June is more than
    // thirty days old and goes with it.
    folder.write(BackupKind::daily, at(2026, 7, 15, 9), kWhole);
    EXPECT_FALSE(fs::exists(backups / daily(at(2026, 7, 8))));
    EXPECT_FALSE(fs::exists(backups / beforeImport(at(2026, 6, 1))));
    EXPECT_TRUE(fs::exists(backups / daily(at(2026, 7, 9))));
    EXPECT_TRUE(fs::exists(backups / "notes.txt"));
    // 15 back to 9 July; `notes.txt` is in the folder but is not listed.
    EXPECT_EQ(folder.list().size(), 7u);
    // A finished write leaves no partial file behind under a `.part` name.
    EXPECT_EQ(std::count_if(fs::directory_iterator(backups), fs::directory_iterator(),
                            [](const fs::directory_entry& entry) { return entry.path().extension() == ".part"; }),
              0);
}

TEST_F(BackupFolders, ALinkOrAFileInItsPlaceIsRefused) {
    const fs::path elsewhere = fs::path(profile) / "elsewhere";
    fs::create_directory(elsewhere);
    // The link leads to an existing folder, so following it would work. It has to be refused all
    // the same, and the last line checks that nothing was put there.
    fs::create_directory_symlink(elsewhere, backups);
    EXPECT_NE(failure([&] { BackupFolder folder(profile); }).find("リンク"), std::string::npos);
    // Removes the link, not the folder it leads to, and so frees the path for the plain file.
    fs::remove(backups);
    writeFile(backups, "not a folder");
    EXPECT_NE(failure([&] { BackupFolder folder(profile); }).find("フォルダでないもの"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST_F(BackupFolders, AFolderReplacedAfterOpeningTakesNoBackup) {
    BackupFolder folder(profile);
    fs::rename(backups, fs::path(profile) / "moved");
    // The link leads to the very folder that was opened, now under another name. Even so the write
    // is refused, and the moved folder stays empty.
    fs::create_directory_symlink(fs::path(profile) / "moved", backups);
    EXPECT_NE(failure([&] { folder.write(BackupKind::daily, at(2026, 7, 15), kWhole); }).find("置き換えられた"),
              std::string::npos);
    EXPECT_TRUE(fs::is_empty(fs::path(profile) / "moved"));
}

TEST_F(BackupFolders, AFolderThatTakesNoFilesSaysSo) {
    // Permission bits do not hold back root, so the step runs through the helper for an
    // unprivileged user. The folder is constructed inside it, before its mode is narrowed.
    const std::string said = tests::asUnprivilegedUser(profile, [&] {
        BackupFolder folder(profile);
        // Mode 0500: the folder can still be entered and listed, but no file can be created in it.
        fs::permissions(backups, fs::perms::owner_read | fs::perms::owner_exec);
        return failure([&] { folder.write(BackupKind::daily, at(2026, 7, 15), kWhole); });
    });
    EXPECT_NE(said.find("書き込めません"), std::string::npos) << said;
    // Opens the folder up again for the check below and for `TearDown`, which widens only the
    // profile.
    fs::permissions(backups, fs::perms::owner_all);
    EXPECT_TRUE(BackupFolder(profile).list().empty());
}

TEST_F(BackupFolders, ListsAsUnreadableWhatARestoreCouldNotRead) {
    BackupFolder folder(profile);
    std::string oneByte = kWhole;
    // `c1` occurs once in `kWhole`, in the path of the second document, so the damage lies inside
    // a JSON string and leaves the structure around it whole.
    oneByte[oneByte.find("c1")] = '\xff';  // one byte that is not UTF-8
    std::string nul = kWhole;
    // A NUL byte is valid UTF-8, so this case needs a check of its own beyond the encoding.
    nul[nul.find("c1")] = '\0';
    std::string cutCharacter = kWhole;
    // あ takes three bytes, e3 81 82. Here the third is missing and the letter `c` follows in its
    // place.
    cutCharacter.insert(cutCharacter.find("c1"), "\xe3\x81");  // half of あ
    std::string kanji = kWhole;
    kanji.insert(kanji.find("c1"), "事業場");
    const std::vector<std::pair<std::string, bool>> cases{
        {oneByte, false}, {nul, false}, {cutCharacter, false}, {kanji, true}};
    BackupChecks checks;
    for (std::size_t index = 0; index < cases.size(); ++index) {
        writeFile(backups / daily(at(2026, 7, 10 + static_cast<int>(index))), cases[index].first);
    }
    // Three rounds: without a `BackupChecks`, with an empty one, and with the one the second round
    // was given. The answers have to be the same each time.
    for (BackupChecks* with : {static_cast<BackupChecks*>(nullptr), &checks, &checks}) {
        const auto entries = folder.list(with);
        ASSERT_EQ(entries.size(), cases.size());
        for (std::size_t index = 0; index < cases.size(); ++index) {
            // The list is newest first while the dates rise with the index, so case 0, of 10 July,
            // is found at position 3.
            const BackupEntry& entry = entries[cases.size() - 1 - index];
            EXPECT_EQ(entry.readable, cases[index].second) << index;
            // The list and `read` must agree: what is shown as readable can be read, and what is
            // not is refused.
            EXPECT_EQ(failure([&] { folder.read(entry.name); }).find("戻せません") != std::string::npos,
                      !cases[index].second)
                << index;
        }
    }
    // A file changed since it was examined is examined again.
    writeFile(backups / daily(at(2026, 7, 13)), oneByte + " ");
    // 13 July held the kanji case, found readable in the rounds before, so an answer kept from
    // then would wrongly be true.
    EXPECT_FALSE(folder.list(&checks)[0].readable);
}

// A byte every 4 MiB part of a long file: a character cut between two parts is read whole.
TEST_F(BackupFolders, ALongFileIsReadThroughPartByPart) {
    BackupFolder folder(profile);
    // Each round adds four characters of three bytes, so the filler is 9 MiB and the file spans
    // three parts. It starts at byte 227, which puts the first 4 MiB boundary two bytes into a
    // character.
    std::string filler;
    while (filler.size() < 9 * 1024 * 1024) filler += "漏れ電流";
    std::string whole = kWhole;
    whole.insert(whole.find("c1"), filler);
    writeFile(backups / daily(at(2026, 7, 14)), whole);
    std::string broken = whole;
    // Lies in the second part and replaces the first byte of a character with one that can only
    // continue a character. Checking the first part alone would miss it.
    broken[4 * 1024 * 1024 + 100] = '\x80';
    writeFile(backups / daily(at(2026, 7, 13)), broken);
    const auto entries = folder.list();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_TRUE(entries[0].readable);
    EXPECT_FALSE(entries[1].readable);
    EXPECT_EQ(folder.read(entries[0].name), whole);
}

// Counts every entry of the folder, hidden and temporary ones included, which `list` leaves out.
std::size_t filesIn(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST_F(BackupFolders, AReservedFileBecomesABackupOnlyWhenWholeAndNeverStays) {
    BackupFolder folder(profile);
    BackupChecks checks;
    // Reserves a file and fills it, as a download would. The new file must be private while still
    // empty, and must not change the list.
    const auto reserved = [&](const std::string& content) {
        const std::size_t listed = folder.list().size();
        const std::string incoming = folder.reserveIncoming();
        EXPECT_EQ(fs::path(incoming).parent_path(), backups);
        EXPECT_EQ(modeOf(incoming), 0600u);
        EXPECT_EQ(folder.list().size(), listed) << "a file being taken in is not listed";
        writeFile(incoming, content);
        return incoming;
    };
    const std::string name = folder.adopt(BackupKind::close, at(2026, 7, 15, 18), reserved(kWhole), &checks);
    EXPECT_EQ(name, atClose(at(2026, 7, 15, 18)));
    EXPECT_EQ(modeOf(backups / name), 0600u);
    // One file only: the reserved one became the backup, and no copy remains under its first name.
    EXPECT_EQ(filesIn(backups), 1u);
    EXPECT_TRUE(folder.list(&checks)[0].readable);
    // Cut short, cancelled, or a day's second daily backup: nothing new stays.
    EXPECT_NE(failure([&] {
                  folder.adopt(BackupKind::daily, at(2026, 7, 15, 19), reserved(kWhole.substr(0, 200)));
              }).find("最後まで渡されませんでした"),
              std::string::npos);
    // The last argument is asked whether to stop and says yes at once. That ends in `Cancelled`,
    // and the reserved file must be gone as well.
    EXPECT_THROW(folder.adopt(BackupKind::daily, at(2026, 7, 15, 19), reserved(kWhole), nullptr, [] { return true; }),
                 Cancelled);
    EXPECT_EQ(filesIn(backups), 1u);
    EXPECT_EQ(folder.adopt(BackupKind::daily, at(2026, 7, 16, 9), reserved(kWhole)), daily(at(2026, 7, 16, 9)));
    // An empty name is the answer for a backup that was not needed. It is no error, and the file
    // handed over is removed.
    EXPECT_EQ(folder.adopt(BackupKind::daily, at(2026, 7, 16, 20), reserved(kWhole)), "")
        << "the day has its daily backup";
    EXPECT_EQ(filesIn(backups), 2u);
    // A file outside the folder is never taken in.
    const fs::path outside = fs::path(profile) / ".belmora-incoming-AAAAAA.part";
    // The file is whole and hidden like a reserved one, so only its place can be the reason for
    // the refusal.
    writeFile(outside, kWhole);
    EXPECT_NE(
        failure([&] { folder.adopt(BackupKind::close, at(2026, 7, 15, 21), outside.string()); }).find("ありません"),
        std::string::npos);
    EXPECT_EQ(filesIn(backups), 2u);
}

TEST_F(BackupFolders, LeftoversOfAnInterruptedBackupAreRemovedAndNothingElse) {
    BackupFolder folder(profile);
    const std::string backup = folder.write(BackupKind::daily, at(2026, 7, 14), kWhole);
    const std::string incoming = folder.reserveIncoming();
    writeFile(incoming, kWhole.substr(0, 300));
    writeFile(backups / ".belmora-Ab12Cd.part", "a temporary file of an earlier program");
    writeFile(backups / ".belmora-incoming-Zz9Yy8.part.wkdownload", "half");
    writeFile(backups / "notes.txt", "mine");
    writeFile(backups / ".hidden", "mine too");
    fs::create_directory(backups / ".belmora-folder.part");
    // Three go: the reserved file, the older `.part` file and the unfinished `.wkdownload`. The
    // directory stays although its name has the same beginning and ending, as do the user's own
    // files, hidden or not.
    EXPECT_EQ(BackupFolder(profile).removeLeftovers(), 3u);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(backups)) left.push_back(entry.path().filename().string());
    EXPECT_EQ(sorted(left), sorted({".belmora-folder.part", ".hidden", backup, "notes.txt"}));
}

}  // namespace
}  // namespace belmora::saving
