/*
 * Keeps backups as dated files in a profile's `backups` folder and decides which of them stay. A
 * backup's time and kind are held in its file name, so listing, the daily check and the keep rules
 * all go through parseBackupName. A new backup starts as a hidden file made by reserveIncoming;
 * once filled, by a download or by write, adopt examines it, flushes it, links it under its dated
 * name and then removes what the rules no longer keep. list and adopt record their findings in a
 * shared BackupChecks. Failures leave as SaveError with a text for the user, a cancelled job as
 * Cancelled.
 */
#include "saving/backups.h"

#include "glib_ownership.h"

#include <glib.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <regex>
#include <span>

namespace belmora::saving {
namespace {

constexpr std::string_view kPrefix = "belmora-backup-";
constexpr std::string_view kImportSuffix = "-import";
constexpr std::string_view kCloseSuffix = "-close";
// The hidden temporary files of the folder: a backup being taken in, and the temporary
// files of PendingFile.
constexpr std::string_view kTemporaryPrefix = ".belmora-";
constexpr std::string_view kTemporaryMark = ".part";
// Must begin with kTemporaryPrefix: adopt refuses a file whose name isTemporaryName does not know,
// and removeLeftovers would pass it over.
constexpr std::string_view kIncomingPrefix = ".belmora-incoming-";
constexpr std::string_view kExtension = ".json";
// Counts days that have a backup, not calendar days, so a week without use costs no old backup.
constexpr std::size_t kKeptDaily = 7;
// Counts the current month as the first, so this month and the eleven before it.
constexpr int kKeptMonths = 12;
constexpr long long kImportKeptSeconds = 30LL * 24 * 60 * 60;
// How much of a file's start holds its header line, and how its end looks.
constexpr std::size_t kHeadBytes = 4096;
// Compared byte for byte, so a file with other spacing or another order of these keys is not taken
// for a backup.
constexpr std::string_view kFormatHead = R"({"format":"belmora-data","formatVersion":)";
// A file is read through in parts of this size, the cancellation asked between them.
constexpr std::size_t kReadPart = 4 * 1024 * 1024;

// The padding gives the stamp its fixed width, which parseBackupName relies on: 7 becomes "07", 12
// stays "12".
std::string twoDigits(int number) {
    return std::string(number < 10 ? "0" : "") + std::to_string(number);
}

// Reads exactly `count` characters: a text that is too short, or one where from_chars stops early
// as in "2x", gives nothing rather than a partial number.
std::optional<int> digits(std::string_view text, std::size_t from, std::size_t count) {
    if (from + count > text.size()) return std::nullopt;
    int value = 0;
    const char* begin = text.data() + from;
    const auto [end, error] = std::from_chars(begin, begin + count, value);
    if (error != std::errc{} || end != begin + count) return std::nullopt;
    return value;
}

// Needs a date the calendar has, which validTime has checked for times that come from names.
std::chrono::sys_days dayOf(const LocalTime& time) {
    return std::chrono::year_month_day(std::chrono::year(time.year),
                                       std::chrono::month(static_cast<unsigned>(time.month)),
                                       std::chrono::day(static_cast<unsigned>(time.day)));
}

// Counts the wall clock's seconds from 1970 with no time zone, so 1970-01-02 01:00:00 gives 86400
// + 3600 = 90000. Good for the distance between two local times, not as a real timestamp.
long long secondsOf(const LocalTime& time) {
    return static_cast<long long>(dayOf(time).time_since_epoch().count()) * 86400 + time.hour * 3600LL +
           time.minute * 60LL + time.second;
}

bool validTime(const LocalTime& time) {
    const std::chrono::year_month_day date(std::chrono::year(time.year),
                                           std::chrono::month(static_cast<unsigned>(time.month)),
                                           std::chrono::day(static_cast<unsigned>(time.day)));
    // date.ok() knows the lengths of months and leap years, so 30 February is refused here.
    return date.ok() && time.hour < 24 && time.minute < 60 && time.second < 60;
}

// One second after `time`, on the wall clock.
LocalTime secondAfter(const LocalTime& time) {
    using DateTimePtr = Owned<GDateTime, g_date_time_unref>;
    // Reckoned in UTC, where no hour is skipped or repeated by a clock change, so the result is
    // plainly the next second: 23:59:59 on 31 December gives 00:00:00 on 1 January.
    const DateTimePtr at(g_date_time_new_utc(time.year, time.month, time.day, time.hour, time.minute, time.second));
    const DateTimePtr next(g_date_time_add_seconds(at.get(), 1));
    return {g_date_time_get_year(next.get()),         g_date_time_get_month(next.get()),
            g_date_time_get_day_of_month(next.get()), g_date_time_get_hour(next.get()),
            g_date_time_get_minute(next.get()),       g_date_time_get_second(next.get())};
}

// An empty check means the work cannot be cancelled. The exception unwinds through the callers, so
// what they must clean up has to hang on destructors, as in adopt.
void checkCancelled(const CancelCheck& cancelled) {
    if (cancelled && cancelled()) throw Cancelled();
}

// Whether the text holds UTF-8 alone, read part by part: a character cut by the end of a
// part is carried into the next.
class Utf8Check {
public:
    bool add(std::string_view part) {
        carried_.append(part);
        const gchar* end = nullptr;
        if (g_utf8_validate_len(carried_.data(), carried_.size(), &end)) {
            carried_.clear();
            return true;
        }
        // `end` points at the first byte that is not valid, so `rest` counts from there. A UTF-8
        // character has at most four bytes, so a cut one leaves at most three. If a part ends in
        // the first two bytes of a three-byte character, those two are carried and the next part
        // completes them. A wrong byte among the last three is carried too, and shows up with the
        // next part or in whole(). A NUL counts as invalid for GLib here.
        const std::size_t rest = carried_.size() - static_cast<std::size_t>(end - carried_.data());
        if (rest > 3) return false;
        carried_.erase(0, carried_.size() - rest);
        return true;
    }
    // To be asked after the last part: bytes still carried then belong to a character that was
    // never completed.
    bool whole() const { return carried_.empty(); }

private:
    std::string carried_;
};

// The document count a file's header line gives, when it gives one.
std::optional<std::uint64_t> documentCountOf(std::string_view head) {
    // Without a line break in `head`, find gives npos and all of `head` is searched.
    const std::string firstLine(head.substr(0, head.find('\n')));
    // Twelve digits at most keep std::stoull within range, and the comma or brace after them
    // proves the number is complete, not cut off by the end of `head`.
    static const std::regex count(R"("documentCount":(\d{1,12})[,}])");
    std::smatch match;
    if (!std::regex_search(firstLine, match, count)) return std::nullopt;
    return std::stoull(match[1].str());
}

// Looks at the two ends only and does not parse the JSON between them; a file cut off while being
// written normally fails on its ending.
bool wholeFormat(std::string_view head, std::string_view tail) {
    return head.starts_with(kFormatHead) && (tail.ends_with("]}\n") || tail.ends_with("]}"));
}

// Whether the open file is what a restore can read: it begins as a file of the export
// format, ends as a whole one and is UTF-8 throughout (the pages read text); with the
// document count of its header line.
BackupChecks::Found examineFile(const platform::File& file, std::uint64_t size, const CancelCheck& cancelled) {
    BackupChecks::Found found;
    // The prefix has 41 bytes, so anything under 45 is turned away. This also keeps `size -
    // tail.size()` below from wrapping around.
    if (size < kFormatHead.size() + 4) return found;
    std::error_code error;
    std::string head(static_cast<std::size_t>(std::min<std::uint64_t>(size, kHeadBytes)), '\0');
    if (file.readAt(0, head, error) != head.size()) return found;
    std::string tail(4, '\0');
    if (file.readAt(size - tail.size(), tail, error) != tail.size()) return found;
    if (!wholeFormat(head, tail)) return found;
    Utf8Check text;
    std::string part(kReadPart, '\0');
    // Advances by what was really read, so a short read only costs another round. A read of
    // nothing before `size` is reached means an error or a file that has shrunk, and the file does
    // not count as readable.
    for (std::uint64_t offset = 0; offset < size;) {
        checkCancelled(cancelled);
        const std::size_t got = file.readAt(offset, part, error);
        if (got == 0 || !text.add(std::string_view(part.data(), got))) return found;
        offset += got;
    }
    found.readable = text.whole();
    if (found.readable) found.documents = documentCountOf(head);
    return found;
}

// A file that is replaced or rewritten gets another key, so a finding kept for the old content no
// longer matches in BackupChecks::find.
BackupChecks::Key keyOf(const platform::EntryFacts& facts) {
    return {facts.size, facts.modifiedNs, facts.identity};
}

// The mark may stand anywhere in the name, not just at its end.
bool isTemporaryName(std::string_view name) {
    return name.starts_with(kTemporaryPrefix) && name.find(kTemporaryMark) != std::string_view::npos;
}

}  // namespace

LocalTime localTimeNow() {
    const Owned<GDateTime, g_date_time_unref> now(g_date_time_new_now_local());
    return {g_date_time_get_year(now.get()), g_date_time_get_month(now.get()),  g_date_time_get_day_of_month(now.get()),
            g_date_time_get_hour(now.get()), g_date_time_get_minute(now.get()), g_date_time_get_second(now.get())};
}

// A closing backup of 5 March 2024, 09:07:02 becomes "belmora-backup-20240305-090702-close.json".
// The year is not padded, so parseBackupName reads the name back only for years of four digits.
std::string backupFileName(BackupKind kind, const LocalTime& time) {
    const std::string_view suffix = kind == BackupKind::beforeImport ? kImportSuffix
                                    : kind == BackupKind::close      ? kCloseSuffix
                                                                     : "";
    return std::string(kPrefix) + std::to_string(time.year) + twoDigits(time.month) + twoDigits(time.day) + "-" +
           twoDigits(time.hour) + twoDigits(time.minute) + twoDigits(time.second) + std::string(suffix) +
           std::string(kExtension);
}

std::optional<BackupName> parseBackupName(std::string_view name) {
    if (!name.starts_with(kPrefix) || !name.ends_with(kExtension)) return std::nullopt;
    // Cannot wrap around: the prefix holds no dot and the extension starts with one, so the two
    // never overlap and the name is at least as long as both together.
    std::string_view stamp = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kExtension.size());
    BackupKind kind = BackupKind::daily;
    if (stamp.ends_with(kImportSuffix)) {
        kind = BackupKind::beforeImport;
        stamp.remove_suffix(kImportSuffix.size());
    } else if (stamp.ends_with(kCloseSuffix)) {
        kind = BackupKind::close;
        stamp.remove_suffix(kCloseSuffix.size());
    }
    // What is left must be YYYYMMDD-HHMMSS: eight characters, the hyphen at index 8, six more. In
    // "20240305-090702" the month is read at 4, the day at 6 and the hour at 9.
    if (stamp.size() != 15 || stamp[8] != '-') return std::nullopt;
    const auto year = digits(stamp, 0, 4), month = digits(stamp, 4, 2), day = digits(stamp, 6, 2);
    const auto hour = digits(stamp, 9, 2), minute = digits(stamp, 11, 2), second = digits(stamp, 13, 2);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    const LocalTime time{*year, *month, *day, *hour, *minute, *second};
    if (!validTime(time)) return std::nullopt;
    return BackupName{kind, time};
}

// Only picks names and touches no file. Names that are not a backup's are never picked.
std::vector<std::string> backupsToRemove(const std::vector<std::string>& names, const LocalTime& now) {
    // The daily series holds the daily and the closing backups; two of one second are
    // ordered by name, so that the choice never depends on the listing's order.
    std::vector<std::pair<LocalTime, std::string>> daily;
    std::vector<std::string> removed;
    for (const std::string& name : names) {
        const auto parsed = parseBackupName(name);
        if (!parsed) continue;
        if (parsed->kind != BackupKind::beforeImport) {
            // A backup before an import goes by age alone. One exactly 30 days old still stays,
            // and so does one dated after `now`, whose difference is negative.
            daily.emplace_back(parsed->time, name);
        } else if (secondsOf(now) - secondsOf(parsed->time) > kImportKeptSeconds) {
            removed.push_back(name);
        }
    }
    // Newest first, so the first backup met of a day or month is its newest. In one second the
    // plain daily name comes before the "-close" one, since '.' sorts after '-'.
    std::sort(daily.begin(), daily.end(), std::greater<>());
    // Numbers the months without a break, so a difference works across years: March 2024 is 24290
    // and December 2023 is 24287, three months ago.
    const int nowMonth = now.year * 12 + now.month - 1;
    std::map<int, bool> monthKept;                // months ago -> its newest is kept already
    std::vector<std::chrono::sys_days> daysKept;  // the newest of each, newest day first
    for (const auto& [time, name] : daily) {
        const int monthsAgo = nowMonth - (time.year * 12 + time.month - 1);
        const std::chrono::sys_days day = dayOf(time);
        bool keep = false;
        // With one backup a day from 1 to 10 March, the days 10 down to 4 fill the seven places.
        // 3, 2 and 1 March then go, because the 10th already stands for March under the month rule
        // below.
        if (std::find(daysKept.begin(), daysKept.end(), day) == daysKept.end() && daysKept.size() < kKeptDaily) {
            daysKept.push_back(day);
            keep = true;
        }
        // Applied besides the day rule, so one backup can serve as the newest of both its day and
        // its month. A name from a future month gives a negative number and can stay by the day
        // rule alone.
        if (monthsAgo >= 0 && monthsAgo < kKeptMonths && !monthKept[monthsAgo]) {
            monthKept[monthsAgo] = true;
            keep = true;
        }
        if (!keep) removed.push_back(name);
    }
    return removed;
}

// A closing backup counts as today's daily one; a backup before an import does not.
bool dailyBackupDue(const std::vector<std::string>& names, const LocalTime& now) {
    return std::none_of(names.begin(), names.end(), [&now](const std::string& name) {
        const auto parsed = parseBackupName(name);
        return parsed && parsed->kind != BackupKind::beforeImport && parsed->time.year == now.year &&
               parsed->time.month == now.month && parsed->time.day == now.day;
    });
}

// ---- What the files were found to be ----------------------------------------------------------

std::optional<BackupChecks::Found> BackupChecks::find(const std::string& name, const Key& key) const {
    // Jobs on several worker threads can share one object, so the map is touched under the lock,
    // and the finding is returned by value.
    const std::lock_guard lock(mutex_);
    const auto known = found_.find(name);
    if (known == found_.end() || !(known->second.first == key)) return std::nullopt;
    return known->second.second;
}

void BackupChecks::keep(const std::string& name, const Key& key, const Found& found) {
    const std::lock_guard lock(mutex_);
    // One finding per name: a newer one replaces that of the earlier content.
    found_[name] = {key, found};
}

// ---- The folder ------------------------------------------------------------------------------

BackupFolder::BackupFolder(const std::string& profile) {
    const GCharPtr joined(g_build_filename(profile.c_str(), "backups", nullptr));
    path_ = joined.get();
    using Refusal = platform::Folder::Refusal;
    Refusal refusal = Refusal::none;
    std::error_code error;
    folder_ = platform::Folder::openPrivate(profile, "backups", refusal, error);
    const auto because = [&error] { return "（" + errorText(error) + "）"; };
    switch (refusal) {
        case Refusal::none:
            // The only way out without an exception, so a BackupFolder that exists has its folder
            // open.
            return;
        case Refusal::noParent:
            throw SaveError("プロファイルのフォルダを開けません: " + profile + because());
        case Refusal::cannotCreate:
            throw SaveError(error == std::errc::no_space_on_device
                                ? "ディスクの空き容量が足りません: " + path_
                                : "バックアップのフォルダを作れません: " + path_ + because());
        case Refusal::cannotExamine:
            throw SaveError("バックアップのフォルダを確かめられません: " + path_ + because());
        case Refusal::link:
            throw SaveError("バックアップのフォルダがリンクに置き換えられているため、使いません: " + path_);
        case Refusal::notAFolder:
            throw SaveError("バックアップのフォルダの場所にフォルダでないもの（ファイルなど）があるため、使いません: " +
                            path_);
        case Refusal::cannotOpen:
            throw SaveError("バックアップのフォルダを開けません: " + path_ + because());
        case Refusal::notOwn:
            throw SaveError("バックアップのフォルダが、このユーザーのものではありません: " + path_);
        case Refusal::cannotNarrow:
            // Leads to the throw after the switch, which also catches a value that no case names.
            break;
    }
    throw SaveError("バックアップのフォルダを自分だけが使えるようにできません: " + path_ + because());
}

BackupFolder::~BackupFolder() = default;

// The folder's name still leads to the folder that was opened and checked: writing by
// name (the temporary file, its renaming) then lands there.
void BackupFolder::checkUnchanged() const {
    if (!folder_.isStillAt(path_))
        throw SaveError("バックアップのフォルダが途中で置き換えられたため、使いません: " + path_);
}

std::vector<std::string> BackupFolder::allNames() const {
    std::error_code error;
    std::vector<std::string> found = folder_.names(error);
    // A listing that failed part way is not used: with names missing, a daily backup could seem
    // due when it is not.
    if (error) throw SaveError("バックアップのフォルダを読めません: " + path_ + "（" + errorText(error) + "）");
    return found;
}

std::vector<BackupEntry> BackupFolder::list(BackupChecks* checks, const CancelCheck& cancelled) const {
    std::vector<BackupEntry> entries;
    for (const std::string& name : allNames()) {
        const auto parsed = parseBackupName(name);
        // Gives nothing for a foreign name and also for a file that vanished since the names were
        // read; both are left out.
        const auto facts = parsed ? folder_.facts(name) : std::nullopt;
        if (!facts) continue;
        // Starts as unreadable. Something other than a regular file under a backup's name is
        // therefore still listed, but never opened.
        BackupEntry entry{name, parsed->kind, parsed->time, facts->size, false, {}, facts->modifiedNs};
        if (facts->kind == platform::EntryKind::file) {
            auto found = checks ? checks->find(entry.name, keyOf(*facts)) : std::nullopt;
            if (!found) {
                std::error_code error;
                const platform::File file = folder_.open(name, platform::Access::read, error);
                // Asked again of the opened file, since the name may lead to another file by now.
                // The finding is then kept under the key of the file that was really read.
                const auto opened = file ? file.facts() : std::nullopt;
                if (opened && opened->kind == platform::EntryKind::file) {
                    found = examineFile(file, opened->size, cancelled);
                    if (checks) checks->keep(entry.name, keyOf(*opened), *found);
                }
            }
            if (found) {
                entry.readable = found->readable;
                entry.documents = found->documents;
            }
        }
        entries.push_back(std::move(entry));
    }
    std::sort(entries.begin(), entries.end(), [](const BackupEntry& a, const BackupEntry& b) {
        // A daily backup and one before an import can share a second: the one written later comes first.
        if (a.time != b.time) return a.time > b.time;
        return a.modified != b.modified ? a.modified > b.modified : a.name > b.name;
    });
    return entries;
}

std::vector<std::string> BackupFolder::names() const {
    std::vector<std::string> found = allNames();
    std::erase_if(found, [](const std::string& name) { return !parseBackupName(name); });
    return found;
}

// Returns a full path because the file is filled by name from outside this class. The folder is
// checked first, as that path leads through its name.
std::string BackupFolder::reserveIncoming() {
    checkUnchanged();
    std::error_code error;
    const std::string name = folder_.createUnique(kIncomingPrefix, kTemporaryMark, error);
    if (error) throw SaveError(folderFailureMessage(error, path_));
    const GCharPtr joined(g_build_filename(path_.c_str(), name.c_str(), nullptr));
    return joined.get();
}

// Takes the path reserveIncoming gave and returns the new backup's name, or an empty one when a
// daily backup is no longer due. The order matters: examine, flush, name, and only then remove old
// backups, so that a bad file costs no existing one.
std::string BackupFolder::adopt(BackupKind kind, const LocalTime& time, const std::string& incoming,
                                BackupChecks* checks, const CancelCheck& cancelled) {
    const GCharPtr base(g_path_get_basename(incoming.c_str()));
    const std::string incomingName = base.get();
    // Whatever happens, the reserved file does not stay.
    struct Removal {
        // References, so `incomingName` must be declared before `removal` in order to outlive it.
        const platform::Folder& folder;
        const std::string& name;
        ~Removal() {
            std::error_code ignored;
            folder.remove(name, ignored);
        }
    } removal{folder_, incomingName};
    // The steps below use the base name inside folder_, so a path with another parent would mean a
    // different file.
    if (!isTemporaryName(incomingName) || (GCharPtr(g_path_get_dirname(incoming.c_str())).get() != path_)) {
        throw SaveError("バックアップのファイルがバックアップのフォルダにありません: " + incoming);
    }
    std::error_code error;
    platform::File file = folder_.open(incomingName, platform::Access::read, error);
    const auto status = file ? file.facts() : std::nullopt;
    if (!status || status->kind != platform::EntryKind::file) {
        throw SaveError("バックアップを保存できませんでした（受け取ったファイルを開けません: " + incoming + "）");
    }
    const BackupChecks::Found found = examineFile(file, status->size, cancelled);
    if (!found.readable)
        throw SaveError(
            writeFailureMessage(path_, "バックアップを保存できませんでした（ファイルが最後まで渡されませんでした）"));
    // The content goes to disk before it gets its dated name, so that a crash does not leave a
    // proper name on a file not yet written out.
    file.flushToDisk(error);
    if (error) throw SaveError(folderFailureMessage(error, path_));
    // The last point where a cancellation counts; from here on the backup is named and the keep
    // rules run to their end.
    checkCancelled(cancelled);
    // Asked only now because another daily or closing backup may have been written while this one
    // was coming in.
    if (kind == BackupKind::daily && !dailyBackupDue(names(), time)) return {};
    // Two backups within one second (going back right after an import) take the next free
    // second; the link never replaces a file.
    LocalTime named = time;
    checkUnchanged();
    while (true) {
        // The link gives the same file a second name, so removing the hidden name on return leaves
        // the backup in place. If 12:00:00 is taken, the loop tries 12:00:01, and so on; an error
        // other than a taken name ends it.
        folder_.link(incomingName, backupFileName(kind, named), error);
        if (!error) break;
        if (error != std::errc::file_exists) throw SaveError(folderFailureMessage(error, path_));
        named = secondAfter(named);
    }
    const std::string name = backupFileName(kind, named);
    // Flushes the new name itself, before removeUnkept deletes older backups.
    folder_.flushToDisk();
    // `status` was read before the link, but a link changes neither size nor modification time, so
    // the next list can use this finding without reading the file again.
    if (checks) checks->keep(name, keyOf(*status), found);
    removeUnkept(time);
    return name;
}

void BackupFolder::removeUnkept(const LocalTime& now) {
    for (const std::string& old : backupsToRemove(names(), now)) {
        std::error_code error;
        folder_.remove(old, error);
        // Only logged, as the new backup is already in place; the next run of the rules finds the
        // old name again.
        if (error)
            g_warning("an old backup could not be removed: %s/%s: %s", path_.c_str(), old.c_str(),
                      errorText(error).c_str());
    }
}

// Takes the same way as a downloaded backup, so data that is not a whole export file is refused
// here too.
std::string BackupFolder::write(BackupKind kind, const LocalTime& time, std::string_view data) {
    const std::string incoming = reserveIncoming();
    const GCharPtr base(g_path_get_basename(incoming.c_str()));
    std::error_code error;
    {
        // The block ends the life of `file` before adopt opens it again for reading.
        platform::File file = folder_.open(base.get(), platform::Access::write, error);
        if (file) file.writeAll(data, error);
    }
    if (error) {
        // adopt, which would clear the hidden file away, has not been reached yet. The separate
        // error code keeps the first failure for the message.
        std::error_code ignored;
        folder_.remove(base.get(), ignored);
        throw SaveError(folderFailureMessage(error, path_));
    }
    return adopt(kind, time, incoming);
}

std::string BackupFolder::read(const std::string& name, const CancelCheck& cancelled) const {
    // The name must have the exact shape of a backup's name, which leaves no room for a directory
    // part.
    const auto listed = parseBackupName(name) ? folder_.facts(name) : std::nullopt;
    if (!listed) throw SaveError("そのバックアップは見つかりません: " + name);
    const std::string refused =
        "このバックアップは壊れているか、このプログラムのバックアップではないため、戻せません: " + name;
    if (listed->kind != platform::EntryKind::file) throw SaveError(refused);
    std::error_code error;
    const platform::File file = folder_.open(name, platform::Access::read, error);
    if (!file) throw SaveError("バックアップを開けません: " + name + "（" + errorText(error) + "）");
    const auto status = file.facts();
    if (!status || status->kind != platform::EntryKind::file) throw SaveError("バックアップを開けません: " + name);
    std::string content(static_cast<std::size_t>(status->size), '\0');
    // Reads straight into its place in `content`, at most 4 MiB between two questions about
    // cancellation. An empty file skips the loop and is refused by the check of its start below.
    for (std::size_t done = 0; done < content.size();) {
        checkCancelled(cancelled);
        const std::size_t part = std::min(content.size() - done, kReadPart);
        const std::size_t got = file.readAt(done, std::span(content.data() + done, part), error);
        if (got == 0) throw SaveError("バックアップを最後まで読めませんでした: " + name);
        done += got;
    }
    const std::string_view text(content);
    // Tests the very bytes that are returned instead of relying on what list found earlier. The
    // whole text is in memory, so no cut character needs carrying as in Utf8Check.
    if (!wholeFormat(text.substr(0, kHeadBytes), text.substr(text.size() - std::min<std::size_t>(text.size(), 4))) ||
        !g_utf8_validate_len(content.data(), content.size(), nullptr)) {
        throw SaveError(refused);
    }
    return content;
}

// Must not run while a backup is coming in, since its reserved file has a temporary name as well.
// A file that cannot be removed is passed over and not counted.
std::size_t BackupFolder::removeLeftovers() {
    std::size_t removed = 0;
    for (const std::string& name : allNames()) {
        const auto facts = isTemporaryName(name) ? folder_.facts(name) : std::nullopt;
        if (!facts || facts->kind != platform::EntryKind::file) continue;
        std::error_code error;
        folder_.remove(name, error);
        if (!error) ++removed;
    }
    return removed;
}

}  // namespace belmora::saving
