// The program's own copies of the store: files of the export format in the profile's
// "backups" folder, written once on each day the program is used (毎日) and before an
// import replaces the store (読み込み前). This part names them, decides which are kept and
// keeps the folder safe; the pages build the files and the window host carries them.
// Platform-free: POSIX calls and GLib.
//
// Names: belmora-backup-YYYYMMDD-HHMMSS.json (daily) and
//        belmora-backup-YYYYMMDD-HHMMSS-import.json (before an import), local time.
// Kept: the newest 7 daily backups, the newest daily backup of each of the last 12
// months (this month and the 11 before it) and every import backup of the last 30 days;
// the others are removed once a new backup is written. Files of other names are never
// touched.
#pragma once

#include "saving/pending_file.h"

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace belmora::saving {

enum class BackupKind { daily, beforeImport };

// A local wall-clock time, as the names carry it.
struct LocalTime {
    int year = 0;
    int month = 0;  // 1-12
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    auto operator<=>(const LocalTime&) const = default;
};

LocalTime localTimeNow();

std::string backupFileName(BackupKind kind, const LocalTime& time);

struct BackupName {
    BackupKind kind;
    LocalTime time;
};
// The kind and time a backup's name carries; none for any other name.
std::optional<BackupName> parseBackupName(std::string_view name);

// The names among `names` that the keep rules remove at `now`.
std::vector<std::string> backupsToRemove(const std::vector<std::string>& names, const LocalTime& now);

// Whether no daily backup of `now`'s day is among `names`.
bool dailyBackupDue(const std::vector<std::string>& names, const LocalTime& now);

struct BackupEntry {
    std::string name;
    BackupKind kind;
    LocalTime time;
    std::uint64_t size = 0;
    bool readable = false;                 // begins and ends as a file of the export format
    std::optional<std::uint64_t> documents;  // the count its header gives, when it gives one
    std::int64_t modified = 0;               // nanoseconds; orders two backups named with one second
};

// The profile's backups folder, made when missing (0700) and narrowed to 0700 when wider.
// A symbolic link, a file or anything else that is not a folder of the user's own in its
// place is refused with a SaveError: nothing is read from or written through it.
class BackupFolder {
public:
    explicit BackupFolder(const std::string& profile);
    ~BackupFolder();
    BackupFolder(const BackupFolder&) = delete;
    BackupFolder& operator=(const BackupFolder&) = delete;

    const std::string& path() const { return path_; }

    // The backups, newest first; files of other names are left out.
    std::vector<BackupEntry> list() const;
    // Writes `data` as a new backup of `kind` named after `time` (or the next second whose
    // name is free; a temporary file renamed into place, mode 0600), then removes what the keep rules no longer keep. Answers
    // the new backup's name; throws SaveError.
    std::string write(BackupKind kind, const LocalTime& time, std::string_view data);
    // The content of the listed, readable backup `name`; throws SaveError for any other name.
    std::string read(const std::string& name) const;

private:
    void checkUnchanged() const;

    std::string path_;
    int fd_ = -1;
};

}  // namespace belmora::saving
