// The program's own copies of the store: files of the export format in the profile's
// "backups" folder, written once on each day the program is used (毎日), when the window
// is closed after changes (終了時; or at the next start when the close could not) and
// before an import replaces the store (読み込み前). This part names them, decides which
// are kept, takes in each new one and keeps the folder safe; the pages build the files and
// the window host carries them. Platform-free: GLib and platform/.
//
// Names: belmora-backup-YYYYMMDD-HHMMSS.json (daily),
//        belmora-backup-YYYYMMDD-HHMMSS-close.json (at closing) and
//        belmora-backup-YYYYMMDD-HHMMSS-import.json (before an import), local time.
// Kept: daily and closing backups are one series, of which the newest of each of the 7
// latest days that have one and the newest of each of the last 12 months (this month and
// the 11 before it) are kept; every import backup of the last 30 days is kept. The others
// are removed once a new backup is written. Files of other names are never touched, but
// for the hidden temporary files of this folder (".belmora-….part"), which a backup
// interrupted by the program's end leaves and removeLeftovers() removes.
#pragma once

#include "platform/files.h"
#include "saving/pending_file.h"

#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace belmora::saving {

enum class BackupKind { daily, close, beforeImport };

// A long step (a backup read through, checked or written) asks this between its parts and
// ends with Cancelled when it answers true.
using CancelCheck = std::function<bool()>;
struct Cancelled : std::runtime_error {
    Cancelled() : std::runtime_error("cancelled") {}
};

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

// Whether no daily backup of `now`'s day is among `names`: a closing backup of the day
// counts as one, as both are of the daily series.
bool dailyBackupDue(const std::vector<std::string>& names, const LocalTime& now);

struct BackupEntry {
    std::string name;
    BackupKind kind;
    LocalTime time;
    std::uint64_t size = 0;
    // A whole file of the export format, as a restore reads it: its head and end, and UTF-8 throughout.
    bool readable = false;
    std::optional<std::uint64_t> documents;  // the count its header gives, when it gives one
    std::int64_t modified = 0;               // nanoseconds; orders two backups named with one second
};

// What the examination of each listed file found, kept while the file is unchanged (its
// size, time and inode), so that a list reads a large backup through once, not every time.
// Safe to share between threads.
class BackupChecks {
public:
    struct Key {
        std::uint64_t size = 0;
        std::int64_t modified = 0;
        std::uint64_t inode = 0;
        bool operator==(const Key&) const = default;
    };
    struct Found {
        bool readable = false;
        std::optional<std::uint64_t> documents;
    };
    std::optional<Found> find(const std::string& name, const Key& key) const;
    void keep(const std::string& name, const Key& key, const Found& found);

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::pair<Key, Found>> found_;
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

    // The names of the folder that are backups' names, without reading the files.
    std::vector<std::string> names() const;
    // The backups, newest first; files of other names are left out. Each file is read
    // through to tell whether it is readable, unless `checks` knows it unchanged.
    std::vector<BackupEntry> list(BackupChecks* checks = nullptr, const CancelCheck& cancelled = {}) const;
    // A new, empty file of this folder (mode 0600) under a hidden temporary name that no
    // list shows, for a backup to be written into; answers its path. The writer fills it,
    // then adopt() makes it a backup. Throws SaveError.
    std::string reserveIncoming();
    // Makes the reserved file at `incoming` the new backup of `kind` named after `time` (or
    // the next second whose name is free), once it is a whole, readable file of the export
    // format written through to the disk, then removes what the keep rules no longer keep.
    // A daily backup when the day has one of the daily series already is not kept:
    // answers an empty name then.
    // The reserved file is gone afterwards, whatever happened. Answers the new name;
    // throws SaveError, or Cancelled when `cancelled` says so before the file is named.
    std::string adopt(BackupKind kind, const LocalTime& time, const std::string& incoming,
                      BackupChecks* checks = nullptr, const CancelCheck& cancelled = {});
    // Writes `data` as a new backup (reserveIncoming, then adopt).
    std::string write(BackupKind kind, const LocalTime& time, std::string_view data);
    // The content of the backup `name` when it is readable; throws SaveError for a file
    // that is not, for any other name, and Cancelled.
    std::string read(const std::string& name, const CancelCheck& cancelled = {}) const;
    // Removes the hidden temporary files an interrupted backup left; answers how many.
    // Throws SaveError when the folder cannot be read.
    std::size_t removeLeftovers();

private:
    void checkUnchanged() const;
    std::vector<std::string> allNames() const;
    void removeUnkept(const LocalTime& now);

    std::string path_;
    platform::Folder folder_;
};

}  // namespace belmora::saving
