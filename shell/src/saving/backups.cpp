/*
 * Keeps dated copies of data in a profile's "backups" folder. Free functions turn a kind and a
 * time into a file name and back and pick from a list of names those to remove, without touching
 * the disk. BackupFolder checks the folder once on construction and holds it open as a descriptor,
 * through which listing, reading and removing go. PendingFile works by path instead, so write()
 * compares path and descriptor before the temporary file is made and again before it is renamed.
 * read() accepts just the names that list() returns and examine() marked as readable.
 */
#include "saving/backups.h"

#include "glib_ownership.h"

#include <glib.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <regex>

namespace belmora::saving {
namespace {

constexpr std::string_view kPrefix = "belmora-backup-";
constexpr std::string_view kImportSuffix = "-import";
constexpr std::string_view kExtension = ".json";
constexpr std::size_t kKeptDaily = 7;
constexpr int kKeptMonths = 12;
constexpr long long kImportKeptSeconds = 30LL * 24 * 60 * 60;
// How much of a file's start holds its header line, and how its end looks.
constexpr std::size_t kHeadBytes = 4096;
// Matched byte for byte with the start of the file, so other spacing or another key order makes a
// backup unreadable here. The version number that follows is not looked at.
constexpr std::string_view kFormatHead = R"({"format":"belmora-data","formatVersion":)";

std::string twoDigits(int number) {
    return std::string(number < 10 ? "0" : "") + std::to_string(number);
}

// The end check refuses a field that stops early: "1a" converts to 1 but leaves one character
// over, so the answer is none.
std::optional<int> digits(std::string_view text, std::size_t from, std::size_t count) {
    if (from + count > text.size()) return std::nullopt;
    int value = 0;
    const char* begin = text.data() + from;
    const auto [end, error] = std::from_chars(begin, begin + count, value);
    if (error != std::errc{} || end != begin + count) return std::nullopt;
    return value;
}

std::chrono::sys_days dayOf(const LocalTime& time) {
    return std::chrono::year_month_day(std::chrono::year(time.year), std::chrono::month(static_cast<unsigned>(time.month)),
                                       std::chrono::day(static_cast<unsigned>(time.day)));
}

// Counts the wall-clock time as if it were UTC: 1970-01-02 00:01:00 gives 86400 + 60 = 86460. Good
// for differences between two local times, which can be off by a daylight-saving shift, but not a
// real epoch time.
long long secondsOf(const LocalTime& time) {
    return static_cast<long long>(dayOf(time).time_since_epoch().count()) * 86400 + time.hour * 3600LL +
           time.minute * 60LL + time.second;
}

// The calendar check knows month lengths and leap years: 29 February 2023 is refused, 29 February
// 2024 passes. dayOf() and secondsOf() rely on a date that exists.
bool validTime(const LocalTime& time) {
    const std::chrono::year_month_day date(std::chrono::year(time.year), std::chrono::month(static_cast<unsigned>(time.month)),
                                           std::chrono::day(static_cast<unsigned>(time.day)));
    return date.ok() && time.hour < 24 && time.minute < 60 && time.second < 60;
}

// One second after `time`, on the wall clock.
LocalTime secondAfter(const LocalTime& time) {
    using DateTimePtr = Owned<GDateTime, g_date_time_unref>;
    // Built as UTC so that no daylight-saving gap or repeat disturbs the step: 23:59:59 on 31
    // December becomes 00:00:00 on 1 January. GLib answers null for a time out of range, so `time`
    // has to be a valid one.
    const DateTimePtr at(g_date_time_new_utc(time.year, time.month, time.day, time.hour, time.minute, time.second));
    const DateTimePtr next(g_date_time_add_seconds(at.get(), 1));
    return {g_date_time_get_year(next.get()), g_date_time_get_month(next.get()), g_date_time_get_day_of_month(next.get()),
            g_date_time_get_hour(next.get()), g_date_time_get_minute(next.get()), g_date_time_get_second(next.get())};
}

// g_strerror gives UTF-8 whatever the locale's encoding, so the text can be joined to the Japanese
// messages.
std::string errnoText(int error) {
    return g_strerror(error);
}

// A file descriptor closed with its holder.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int value) : fd(value) {}
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    // A copy would close the same number twice, and by the second time that number may belong to
    // another open file.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
};

// Whether the file begins as a file of the export format and ends as a whole one;
// the document count of its header line, when it gives one.
void examine(int folder, BackupEntry& entry) {
    // Each early return below leaves `readable` false, so a file that cannot be opened or read is
    // still listed, but not as one to restore. O_NOFOLLOW refuses a link put in place after list()
    // looked at the entry.
    const Descriptor file(::openat(folder, entry.name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    // The minimum size also keeps the tail's offset, size minus 4, from wrapping below zero.
    if (file.fd < 0 || entry.size < kFormatHead.size() + 4) return;
    std::string head(static_cast<std::size_t>(std::min<std::uint64_t>(entry.size, kHeadBytes)), '\0');
    // A short read means the file shrank since its size was taken; it then counts as not readable.
    if (::pread(file.fd, head.data(), head.size(), 0) != static_cast<ssize_t>(head.size())) return;
    std::string tail(4, '\0');
    if (::pread(file.fd, tail.data(), tail.size(), static_cast<off_t>(entry.size - tail.size())) != 4) return;
    const std::string_view end(tail);
    // The closing newline is optional. Four bytes are enough to hold either ending.
    if (!head.starts_with(kFormatHead) || !(end.ends_with("]}\n") || end.ends_with("]}"))) return;
    entry.readable = true;
    // Without a newline in the bytes read, find() gives npos and the whole head is searched.
    const std::string firstLine = head.substr(0, head.find('\n'));
    // At most 12 digits keeps std::stoull far from overflow, and the closing comma or brace stops
    // a longer number from matching by its first 12. With no match the count stays empty and the
    // file stays readable.
    static const std::regex count(R"("documentCount":(\d{1,12})[,}])");
    std::smatch match;
    if (std::regex_search(firstLine, match, count)) entry.documents = std::stoull(match[1].str());
}

}  // namespace

LocalTime localTimeNow() {
    const Owned<GDateTime, g_date_time_unref> now(g_date_time_new_now_local());
    return {g_date_time_get_year(now.get()), g_date_time_get_month(now.get()), g_date_time_get_day_of_month(now.get()),
            g_date_time_get_hour(now.get()), g_date_time_get_minute(now.get()), g_date_time_get_second(now.get())};
}

// A daily backup of 5 March 2024, 07:08:09 becomes belmora-backup-20240305-070809.json. The year
// is not padded, so parseBackupName() takes the name back just for years of four digits.
std::string backupFileName(BackupKind kind, const LocalTime& time) {
    return std::string(kPrefix) + std::to_string(time.year) + twoDigits(time.month) + twoDigits(time.day) + "-" +
           twoDigits(time.hour) + twoDigits(time.minute) + twoDigits(time.second) +
           (kind == BackupKind::beforeImport ? std::string(kImportSuffix) : "") + std::string(kExtension);
}

std::optional<BackupName> parseBackupName(std::string_view name) {
    if (!name.starts_with(kPrefix) || !name.ends_with(kExtension)) return std::nullopt;
    // The prefix and the extension cannot overlap, as the prefix holds no dot, so this length
    // never wraps below zero.
    std::string_view stamp = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kExtension.size());
    BackupKind kind = BackupKind::daily;
    // The suffix has to go before the length check, which expects the bare stamp for both kinds.
    if (stamp.ends_with(kImportSuffix)) {
        kind = BackupKind::beforeImport;
        stamp.remove_suffix(kImportSuffix.size());
    }
    // Eight characters of date, a hyphen and six of time make 15; the offsets below rest on this.
    if (stamp.size() != 15 || stamp[8] != '-') return std::nullopt;
    const auto year = digits(stamp, 0, 4), month = digits(stamp, 4, 2), day = digits(stamp, 6, 2);
    const auto hour = digits(stamp, 9, 2), minute = digits(stamp, 11, 2), second = digits(stamp, 13, 2);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    const LocalTime time{*year, *month, *day, *hour, *minute, *second};
    if (!validTime(time)) return std::nullopt;
    return BackupName{kind, time};
}

// Works on names alone. One that does not parse is skipped and so can never be in the answer.
std::vector<std::string> backupsToRemove(const std::vector<std::string>& names, const LocalTime& now) {
    std::vector<std::pair<LocalTime, std::string>> daily;
    std::vector<std::string> removed;
    for (const std::string& name : names) {
        const auto parsed = parseBackupName(name);
        if (!parsed) continue;
        if (parsed->kind == BackupKind::daily) {
            daily.emplace_back(parsed->time, name);
        } else if (secondsOf(now) - secondsOf(parsed->time) > kImportKeptSeconds) {
            // An import backup exactly 30 days old is still kept, and so is one dated after `now`,
            // whose age comes out negative.
            removed.push_back(name);
        }
    }
    // Newest first, which both rules below depend on. The order comes from LocalTime's members,
    // compared from year down to second.
    std::sort(daily.begin(), daily.end(), std::greater<>());
    const int nowMonth = now.year * 12 + now.month - 1;
    std::map<int, bool> monthKept;  // months ago -> its newest is kept already
    for (std::size_t index = 0; index < daily.size(); ++index) {
        const LocalTime& time = daily[index].first;
        // Months are counted on one running scale: for now = March 2024 and a backup of December
        // 2023, 24290 - 24287 = 3 months ago.
        const int monthsAgo = nowMonth - (time.year * 12 + time.month - 1);
        // The rules overlap rather than add up. With one backup a day from 1 to 10 March and now =
        // 10 March, the 10th to the 4th stay as the newest seven, the 10th also takes March's
        // place, and the 1st to the 3rd go.
        bool keep = index < kKeptDaily;
        // A backup dated in a later month, as after the clock was set back, has a negative
        // distance and stays just while it is among the newest seven.
        if (monthsAgo >= 0 && monthsAgo < kKeptMonths && !monthKept[monthsAgo]) {
            monthKept[monthsAgo] = true;
            keep = true;
        }
        if (!keep) removed.push_back(daily[index].second);
    }
    return removed;
}

// Compares calendar days, not 24 hours: a backup at 23:59 leaves the next one due at 00:00. Import
// backups do not count, and an empty list means due.
bool dailyBackupDue(const std::vector<std::string>& names, const LocalTime& now) {
    return std::none_of(names.begin(), names.end(), [&now](const std::string& name) {
        const auto parsed = parseBackupName(name);
        return parsed && parsed->kind == BackupKind::daily && parsed->time.year == now.year &&
               parsed->time.month == now.month && parsed->time.day == now.day;
    });
}

// ---- The folder ------------------------------------------------------------------------------

BackupFolder::BackupFolder(const std::string& profile) {
    const GCharPtr joined(g_build_filename(profile.c_str(), "backups", nullptr));
    path_ = joined.get();
    // Holding the profile folder open makes the steps below act on one and the same parent, even
    // if its path comes to lead elsewhere meanwhile.
    const Descriptor parent(::open(profile.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parent.fd < 0) throw SaveError("プロファイルのフォルダを開けません: " + profile + "（" + errnoText(errno) + "）");
    if (::mkdirat(parent.fd, "backups", 0700) != 0 && errno != EEXIST) {
        // Kept at once, since building the message can change errno.
        const int error = errno;
        throw SaveError(error == ENOSPC ? "ディスクの空き容量が足りません: " + path_
                                        : "バックアップのフォルダを作れません: " + path_ + "（" + errnoText(error) + "）");
    }
    struct stat status {};
    // Looked at without following links, so that a link and a non-folder each get their own
    // message; the flags of the openat below refuse both again.
    if (::fstatat(parent.fd, "backups", &status, AT_SYMLINK_NOFOLLOW) != 0) {
        throw SaveError("バックアップのフォルダを確かめられません: " + path_ + "（" + errnoText(errno) + "）");
    }
    if (S_ISLNK(status.st_mode)) {
        throw SaveError("バックアップのフォルダがリンクに置き換えられているため、使いません: " + path_);
    }
    if (!S_ISDIR(status.st_mode)) {
        throw SaveError("バックアップのフォルダの場所にフォルダでないもの（ファイルなど）があるため、使いません: " + path_);
    }
    fd_ = ::openat(parent.fd, "backups", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd_ < 0) throw SaveError("バックアップのフォルダを開けません: " + path_ + "（" + errnoText(errno) + "）");
    // Asks the opened descriptor, not the name, so the owner checked is that of the folder used
    // from here on. The failing paths close fd_ by hand because the destructor does not run when a
    // constructor throws.
    if (::fstat(fd_, &status) != 0 || status.st_uid != ::geteuid()) {
        ::close(fd_);
        throw SaveError("バックアップのフォルダが、このユーザーのものではありません: " + path_);
    }
    // The mask takes in the set-id and sticky bits too, so a folder that differs in those alone is
    // also set to 0700.
    if ((status.st_mode & 07777) != 0700 && ::fchmod(fd_, 0700) != 0) {
        const int error = errno;
        ::close(fd_);
        throw SaveError("バックアップのフォルダを自分だけが使えるようにできません: " + path_ + "（" + errnoText(error) + "）");
    }
}

BackupFolder::~BackupFolder() {
    if (fd_ >= 0) ::close(fd_);
}

// The folder's name still leads to the folder that was opened and checked: writing by
// name (the temporary file, its renaming) then lands there.
void BackupFolder::checkUnchanged() const {
    struct stat opened {};
    struct stat named {};
    // Device and inode together identify a folder. lstat does not follow a link in its place,
    // which would otherwise pass when it led to the same folder.
    if (::fstat(fd_, &opened) != 0 || ::lstat(path_.c_str(), &named) != 0 || !S_ISDIR(named.st_mode) ||
        opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
        throw SaveError("バックアップのフォルダが途中で置き換えられたため、使いません: " + path_);
    }
}

std::vector<BackupEntry> BackupFolder::list() const {
    std::vector<BackupEntry> entries;
    // closedir() closes the descriptor it was given, so a copy is handed over and fd_ stays open.
    // The copy shares its read position with fd_; without the rewind a second listing would start
    // at the end.
    const int listing = ::dup(fd_);
    if (listing < 0) throw SaveError("バックアップのフォルダを読めません: " + path_ + "（" + errnoText(errno) + "）");
    const std::unique_ptr<DIR, int (*)(DIR*)> folder(::fdopendir(listing), ::closedir);
    if (!folder) {
        ::close(listing);
        throw SaveError("バックアップのフォルダを読めません: " + path_ + "（" + errnoText(errno) + "）");
    }
    ::rewinddir(folder.get());
    while (const dirent* item = ::readdir(folder.get())) {
        const auto parsed = parseBackupName(item->d_name);
        struct stat status {};
        // A file removed between readdir and this call is passed over.
        if (!parsed || ::fstatat(fd_, item->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
        BackupEntry entry{item->d_name, parsed->kind, parsed->time, static_cast<std::uint64_t>(status.st_size), false, {},
                          std::int64_t{status.st_mtim.tv_sec} * 1'000'000'000 + status.st_mtim.tv_nsec};
        // A link or folder with a backup's name is listed but never examined, so it stays
        // unreadable and read() refuses it.
        if (S_ISREG(status.st_mode)) examine(fd_, entry);
        entries.push_back(std::move(entry));
    }
    std::sort(entries.begin(), entries.end(), [](const BackupEntry& a, const BackupEntry& b) {
        // A daily backup and one before an import can share a second: the one written later comes first.
        if (a.time != b.time) return a.time > b.time;
        return a.modified != b.modified ? a.modified > b.modified : a.name > b.name;
    });
    return entries;
}

std::string BackupFolder::write(BackupKind kind, const LocalTime& time, std::string_view data) {
    // Two backups within one second (going back right after an import) take the next free second.
    LocalTime named = time;
    struct stat existing {};
    while (::fstatat(fd_, backupFileName(kind, named).c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) named = secondAfter(named);
    const std::string name = backupFileName(kind, named);
    checkUnchanged();
    {
        PendingFile file(path_);
        file.write(data);
        // A folder swapped while the data was written shows here, before the file gets its final
        // name.
        checkUnchanged();
        // Not replacing means a name taken since the search above ends in a SaveError, not in a
        // lost backup.
        file.commit(name, false);
    }
    std::vector<std::string> names;
    for (const BackupEntry& entry : list()) names.push_back(entry.name);
    // Listed after the commit, so the new backup takes its place among those kept. A failed
    // removal is just logged: the backup itself is already written.
    for (const std::string& old : backupsToRemove(names, time)) {
        if (::unlinkat(fd_, old.c_str(), 0) != 0) {
            g_warning("an old backup could not be removed: %s/%s: %s", path_.c_str(), old.c_str(), g_strerror(errno));
        }
    }
    return name;
}

std::string BackupFolder::read(const std::string& name) const {
    // `name` is opened only once it equals a listed entry, so one with a path in it, such as
    // "../x", finds nothing.
    const auto entries = list();
    const auto listed = std::find_if(entries.begin(), entries.end(), [&name](const BackupEntry& entry) { return entry.name == name; });
    if (listed == entries.end()) throw SaveError("そのバックアップは見つかりません: " + name);
    if (!listed->readable) throw SaveError("このバックアップは壊れているか、このプログラムのバックアップではないため、戻せません: " + name);
    const Descriptor file(::openat(fd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (file.fd < 0) throw SaveError("バックアップを開けません: " + name + "（" + errnoText(errno) + "）");
    struct stat status {};
    // The file may have changed since it was listed, so type and size are taken anew from the
    // opened descriptor.
    if (::fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode)) throw SaveError("バックアップを開けません: " + name);
    std::string content(static_cast<std::size_t>(status.st_size), '\0');
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t got = ::read(file.fd, content.data() + done, content.size() - done);
        if (got < 0 && errno == EINTR) continue;
        // An end of file before the expected size counts as a failure, so a partial backup is
        // never handed back.
        if (got <= 0) throw SaveError("バックアップを最後まで読めませんでした: " + name);
        done += static_cast<std::size_t>(got);
    }
    return content;
}

}  // namespace belmora::saving
