// The files and folders of the system as the program uses them. Every call that can fail
// says why as a portable error condition (std::errc), so that the callers can tell the
// user in the user's own words; a quota that is used up counts as a full disk. The POSIX
// implementation is in platform/posix/; another system implements this same header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace belmora::platform {

enum class EntryKind { file, folder, link, other };

// What a folder entry or an open file is, as far as the program asks.
struct EntryFacts {
    EntryKind kind = EntryKind::other;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;  // the content's last change, nanoseconds since the epoch
    std::uint64_t identity = 0;   // the file's number on its volume: tells a replaced file from the same one
};

// A handle of the system (a POSIX file descriptor, a Windows HANDLE), closed with its holder.
class OwnedHandle {
public:
    static constexpr std::intptr_t kNone = -1;
    OwnedHandle() = default;
    explicit OwnedHandle(std::intptr_t handle) : handle_(handle) {}
    ~OwnedHandle() { close(); }
    OwnedHandle(OwnedHandle&& other) noexcept : handle_(std::exchange(other.handle_, kNone)) {}
    OwnedHandle& operator=(OwnedHandle&& other) noexcept {
        if (this != &other) {
            close();
            handle_ = std::exchange(other.handle_, kNone);
        }
        return *this;
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;

    std::intptr_t get() const { return handle_; }
    explicit operator bool() const { return handle_ != kNone; }

private:
    void close();  // by the implementation
    std::intptr_t handle_ = kNone;
};

enum class Access {
    read,
    write,  // an existing file, emptied
};

// An open file, closed with its holder.
class File {
public:
    File() = default;
    explicit File(OwnedHandle handle) : handle_(std::move(handle)) {}

    explicit operator bool() const { return static_cast<bool>(handle_); }

    std::optional<EntryFacts> facts() const;
    // Reads into `buffer` from `offset`; answers how many bytes came: fewer than asked
    // only at the end of the file.
    std::size_t readAt(std::uint64_t offset, std::span<char> buffer, std::error_code& error) const;
    // Writes all of `data` at the file's position.
    void writeAll(std::string_view data, std::error_code& error);
    // Writes what the file holds through to the disk: a full disk may first show here.
    void flushToDisk(std::error_code& error);

private:
    OwnedHandle handle_;
};

// Opens the file at `path` without following a link in its place.
File openFile(const std::filesystem::path& path, Access access, std::error_code& error);
// Creates the file at `path`, readable and writable by the user alone; fails with
// errc::file_exists when anything (a file, a link) has that name already.
File createNewFile(const std::filesystem::path& path, std::error_code& error);
// Creates an empty file in `folder` (readable and writable by the user alone) named
// `prefix`, six characters no other file of the folder has, and `suffix`; answers its path.
std::filesystem::path createUniqueFile(const std::filesystem::path& folder, std::string_view prefix,
                                       std::string_view suffix, std::error_code& error);
void removeFile(const std::filesystem::path& path, std::error_code& error);
// Gives the file `from` the name `to` in the same folder in one step. Without `replace`
// a file of that name is never replaced: the call fails with errc::file_exists.
void renameFile(const std::filesystem::path& from, const std::filesystem::path& to, bool replace,
                std::error_code& error);
// Writes the folder's entries (a file just renamed into it) through to the disk, where the
// system can; quietly does nothing where it cannot.
void flushFolderToDisk(const std::filesystem::path& folder);

// Where making a private folder failed.
enum class PrivateFolderStep { create, examine, restrict };
// Makes `folder` (its parent must exist) readable by the user alone; a folder of the user's
// that others may read is narrowed, its files left as they are. A link the user put in its
// place is followed and left alone. Answers false, with the step and why, when it fails.
bool makePrivateFolder(const std::filesystem::path& folder, PrivateFolderStep& failedStep, std::error_code& error);

// A folder opened once, whose entries are then reached through it by name: each name is
// looked up in the folder that was opened and checked, never through a link, so that a
// folder replaced after it was opened is noticed (isStillAt) instead of written through.
class Folder {
public:
    // Why openPrivate refused the folder.
    enum class Refusal {
        none,
        noParent,       // the parent could not be opened
        cannotCreate,   // the folder was missing and could not be made
        cannotExamine,  // what has the folder's name could not be examined
        link,           // a symbolic link has the folder's name
        notAFolder,     // a file or anything else that is no folder has the folder's name
        cannotOpen,
        notOwn,        // the folder belongs to another user
        cannotNarrow,  // others may enter it, and that could not be changed
    };

    // Opens the folder `name` of the folder `parent`: made when missing, readable by the
    // user alone, and narrowed to that when wider. Answers an empty Folder, with the
    // refusal and (where the system said why) the error, when it cannot be used.
    static Folder openPrivate(const std::filesystem::path& parent, const std::string& name, Refusal& refusal,
                              std::error_code& error);

    Folder() = default;
    explicit Folder(OwnedHandle handle) : handle_(std::move(handle)) {}

    explicit operator bool() const { return static_cast<bool>(handle_); }

    // Every name the folder holds (but "." and "..").
    std::vector<std::string> names(std::error_code& error) const;
    // What has the name, the link itself for a link; none when nothing has it.
    std::optional<EntryFacts> facts(const std::string& name) const;
    // Opens the entry, refusing a link.
    File open(const std::string& name, Access access, std::error_code& error) const;
    // Creates an empty file (readable and writable by the user alone) named `prefix`, six
    // characters no other file of the folder has, and `suffix`; answers its name.
    std::string createUnique(std::string_view prefix, std::string_view suffix, std::error_code& error) const;
    // Gives the file `existing` a second name, `name`, which no file may have yet
    // (errc::file_exists); the file is the same, under both names.
    void link(const std::string& existing, const std::string& name, std::error_code& error) const;
    void remove(const std::string& name, std::error_code& error) const;
    // Writes the folder's entries through to the disk.
    void flushToDisk() const;
    // Whether `path` still leads to this very folder.
    bool isStillAt(const std::filesystem::path& path) const;

private:
    OwnedHandle handle_;
};

}  // namespace belmora::platform
