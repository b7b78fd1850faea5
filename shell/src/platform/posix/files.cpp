/*
 * Wraps the POSIX calls on files and folders, turning a failed call's errno into the caller's
 * error code through lastError and clearing that code on success. The free functions take whole
 * paths; Folder keeps one descriptor open and looks its entries up relative to it. Both share the
 * open flags, the translation of stat results and the loop that finds an unused name. Descriptors
 * handed out are owned by a File or Folder, which closes them.
 */
#include "platform/files.h"

#include "platform/random.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>
#include <utility>

namespace belmora::platform {
namespace {

constexpr int kNewFileMode = 0600;
constexpr int kPrivateFolderMode = 0700;
// Six characters out of 62 give about 57 billion names, so a second attempt is rare; the limit
// keeps the search from running without end.
constexpr int kUniqueAttempts = 100;
constexpr std::size_t kUniqueCharacters = 6;

// The error of the last call, a used-up quota counted as a full disk.
std::error_code lastError() {
#ifdef EDQUOT
    if (errno == EDQUOT) return std::make_error_code(std::errc::no_space_on_device);
#endif
    return {errno, std::generic_category()};
}

int fdOf(std::intptr_t handle) {
    return static_cast<int>(handle);
}

EntryFacts factsOf(const struct stat& status) {
    EntryFacts facts;
    // A link shows up here for a status taken without following it, as Folder::facts does.
    facts.kind = S_ISREG(status.st_mode)   ? EntryKind::file
                 : S_ISDIR(status.st_mode) ? EntryKind::folder
                 : S_ISLNK(status.st_mode) ? EntryKind::link
                                           : EntryKind::other;
    facts.size = static_cast<std::uint64_t>(status.st_size);
    // The seconds are widened to 64 bits before they are multiplied: 2 s and 5 ns give 2000000005.
    facts.modifiedNs = std::int64_t{status.st_mtim.tv_sec} * 1'000'000'000 + status.st_mtim.tv_nsec;
    facts.identity = static_cast<std::uint64_t>(status.st_ino);
    return facts;
}

int openFlags(Access access) {
    // O_NOFOLLOW refuses a link as the last part of the path; links in the folders before it are
    // still followed.
    const int common = O_NOFOLLOW | O_CLOEXEC;
    // Without O_CREAT a missing file is an error for writing too. O_TRUNC empties the file at the
    // opening, before the first write.
    return access == Access::read ? O_RDONLY | common : O_WRONLY | O_TRUNC | common;
}

// Six characters of the file name alphabet both systems take, from the random source.
std::string uniquePart() {
    static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::array<unsigned char, kUniqueCharacters> bytes{};
    fillRandom(bytes);
    std::string part;
    // The remainder picks one of the 62 characters: byte 200 gives 200 % 62 = 14, the letter O.
    for (const unsigned char byte : bytes) part += kAlphabet[byte % kAlphabet.size()];
    return part;
}

// Creates a new file `prefix` + six random characters + `suffix` through `create`, which
// answers the descriptor or -1 (errno set); answers the name.
template <typename Create>
std::string createUniqueWith(std::string_view prefix, std::string_view suffix, std::error_code& error, Create create) {
    for (int attempt = 0; attempt < kUniqueAttempts; ++attempt) {
        std::string name = std::string(prefix) + uniquePart() + std::string(suffix);
        const int fd = create(name);
        // The descriptor is not kept: the empty file left behind is what holds the name for the
        // caller.
        if (fd >= 0) {
            ::close(fd);
            error.clear();
            return name;
        }
        // A taken name is worth another attempt; other errors, such as a missing folder, would
        // come back with the next name as well.
        if (errno != EEXIST) {
            error = lastError();
            return {};
        }
    }
    error = std::make_error_code(std::errc::file_exists);
    return {};
}

}  // namespace

// ---- Files ---------------------------------------------------------------------------------

void OwnedHandle::close() {
    if (handle_ != kNone) ::close(static_cast<int>(handle_));
    // Emptied so that the same number is not closed twice: the system may have given it to another
    // open file by then.
    handle_ = kNone;
}

// Asks about the open file and not its path, so the answer holds even after the path was renamed
// or replaced.
std::optional<EntryFacts> File::facts() const {
    struct stat status {};
    if (::fstat(fdOf(handle_.get()), &status) != 0) return std::nullopt;
    return factsOf(status);
}

// pread leaves the file's position alone, and the loop makes up for short reads. Asked for 100
// bytes where 30 remain, it gets 30, then 0, and answers 30 with no error. After a failure the
// bytes read so far are still counted in the answer.
std::size_t File::readAt(std::uint64_t offset, std::span<char> buffer, std::error_code& error) const {
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t got =
            ::pread(fdOf(handle_.get()), buffer.data() + done, buffer.size() - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = lastError();
            return done;
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    error.clear();
    return done;
}

// A write may take a part of the data: if 4 of 10 bytes went, the next round starts at byte 4 with
// 6 left. After a failure the part already written stays in the file.
void File::writeAll(std::string_view data, std::error_code& error) {
    for (std::size_t done = 0; done < data.size();) {
        const ssize_t written = ::write(fdOf(handle_.get()), data.data() + done, data.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) {
            error = lastError();
            return;
        }
        // Nothing taken and no error either: counted as a full disk, since going on could loop
        // forever.
        if (written == 0) {
            error = std::make_error_code(std::errc::no_space_on_device);
            return;
        }
        done += static_cast<std::size_t>(written);
    }
    error.clear();
}

void File::flushToDisk(std::error_code& error) {
    if (::fsync(fdOf(handle_.get())) != 0) {
        error = lastError();
        return;
    }
    error.clear();
}

File openFile(const std::filesystem::path& path, Access access, std::error_code& error) {
    const int fd = ::open(path.c_str(), openFlags(access));
    if (fd < 0) {
        error = lastError();
        return {};
    }
    error.clear();
    return File(OwnedHandle(fd));
}

File createNewFile(const std::filesystem::path& path, std::error_code& error) {
    // O_EXCL makes the check for the name and the creation one step, so that no file made in
    // between is opened by mistake.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kNewFileMode);
    if (fd < 0) {
        error = lastError();
        return {};
    }
    error.clear();
    return File(OwnedHandle(fd));
}

std::filesystem::path createUniqueFile(const std::filesystem::path& folder, std::string_view prefix,
                                       std::string_view suffix, std::error_code& error) {
    const std::string name = createUniqueWith(prefix, suffix, error, [&folder](const std::string& candidate) {
        return ::open((folder / candidate).c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kNewFileMode);
    });
    // On failure the name is empty, and joining it would give the folder itself; the caller gets
    // an empty path instead.
    return error ? std::filesystem::path() : folder / name;
}

void removeFile(const std::filesystem::path& path, std::error_code& error) {
    if (::unlink(path.c_str()) != 0) {
        error = lastError();
        return;
    }
    error.clear();
}

void renameFile(const std::filesystem::path& from, const std::filesystem::path& to, bool replace,
                std::error_code& error) {
    // rename replaces in one step: whoever opens the name finds the old file or the new one, never
    // a gap.
    if (replace) {
        if (::rename(from.c_str(), to.c_str()) != 0) {
            error = lastError();
            return;
        }
        error.clear();
        return;
    }
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        error.clear();
        return;
    }
    // These three errors are taken to mean that the system or the file system lacks the flag.
    // Anything else, EEXIST above all, is the final answer.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        error = lastError();
        return;
    }
    // A file system that cannot rename without replacing (some network and FUSE file
    // systems): the name is checked first, as near to the renaming as can be.
    struct stat status {};
    // lstat, so that a link leading nowhere also counts as having the name.
    if (::lstat(to.c_str(), &status) == 0) {
        error = std::make_error_code(std::errc::file_exists);
        return;
    }
    if (::rename(from.c_str(), to.c_str()) != 0) {
        error = lastError();
        return;
    }
    error.clear();
}

void flushFolderToDisk(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

bool makePrivateFolder(const std::filesystem::path& folder, PrivateFolderStep& failedStep, std::error_code& error) {
    // A name that exists already is no failure here; what it is gets looked at next.
    if (::mkdir(folder.c_str(), kPrivateFolderMode) != 0 && errno != EEXIST) {
        failedStep = PrivateFolderStep::create;
        error = lastError();
        return false;
    }
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0) {
        failedStep = PrivateFolderStep::examine;
        error = lastError();
        return false;
    }
    // For a folder with mode 0755, 0755 & 077 is 055, so it is narrowed to 0755 & 07700 = 0700. A
    // link fails S_ISDIR, as lstat describes the link itself, and so is not changed.
    if (S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() && (status.st_mode & 077) != 0 &&
        ::chmod(folder.c_str(), status.st_mode & 07700) != 0) {
        failedStep = PrivateFolderStep::restrict;
        error = lastError();
        return false;
    }
    error.clear();
    return true;
}

// ---- Folders -------------------------------------------------------------------------------

Folder Folder::openPrivate(const std::filesystem::path& parent, const std::string& name, Refusal& refusal,
                           std::error_code& error) {
    error.clear();
    // The parent may be reached through a link; the strict checks below are for `name` alone.
    const OwnedHandle parentFolder(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const int parentFd = fdOf(parentFolder.get());
    const auto refuse = [&refusal, &error](Refusal why, bool withError) {
        refusal = why;
        if (withError) error = lastError();
        return Folder();
    };
    if (parentFd < 0) return refuse(Refusal::noParent, true);
    if (::mkdirat(parentFd, name.c_str(), kPrivateFolderMode) != 0 && errno != EEXIST) {
        return refuse(Refusal::cannotCreate, true);
    }
    struct stat status {};
    // Examined before opening so that a link and a non-folder get refusals of their own.
    // O_NOFOLLOW and O_DIRECTORY below still hold if the name changes hands in between.
    if (::fstatat(parentFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return refuse(Refusal::cannotExamine, true);
    // No call has failed here, so errno says nothing and the error stays clear.
    if (S_ISLNK(status.st_mode)) return refuse(Refusal::link, false);
    if (!S_ISDIR(status.st_mode)) return refuse(Refusal::notAFolder, false);
    const int fd = ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return refuse(Refusal::cannotOpen, true);
    Folder folder{OwnedHandle(fd)};
    // Owner and mode are read from the opened folder, not from its name, so what is checked is
    // what will be used.
    if (::fstat(fd, &status) != 0 || status.st_uid != ::geteuid()) return refuse(Refusal::notOwn, false);
    // The mode must be exactly 0700: 0755 is narrowed, and 0500 also becomes 0700.
    if ((status.st_mode & 07777) != kPrivateFolderMode && ::fchmod(fd, kPrivateFolderMode) != 0) {
        return refuse(Refusal::cannotNarrow, true);
    }
    refusal = Refusal::none;
    return folder;
}

// Read from the folder's start through a descriptor of its own, so that one listing never
// continues where another stopped.
std::vector<std::string> Folder::names(std::error_code& error) const {
    // closedir closes the descriptor it was given, so a duplicate is handed over and handle_ stays
    // open. The duplicate shares its position with handle_, which is why the stream is rewound.
    const int listing = ::dup(fdOf(handle_.get()));
    if (listing < 0) {
        error = lastError();
        return {};
    }
    const std::unique_ptr<DIR, int (*)(DIR*)> folder(::fdopendir(listing), ::closedir);
    if (!folder) {
        // Taken before the close, which may change errno.
        error = lastError();
        ::close(listing);
        return {};
    }
    ::rewinddir(folder.get());
    std::vector<std::string> found;
    while (const dirent* item = ::readdir(folder.get())) {
        const std::string_view name = item->d_name;
        if (name != "." && name != "..") found.emplace_back(name);
    }
    error.clear();
    return found;
}

std::optional<EntryFacts> Folder::facts(const std::string& name) const {
    struct stat status {};
    if (::fstatat(fdOf(handle_.get()), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return factsOf(status);
}

File Folder::open(const std::string& name, Access access, std::error_code& error) const {
    const int fd = ::openat(fdOf(handle_.get()), name.c_str(), openFlags(access));
    if (fd < 0) {
        error = lastError();
        return {};
    }
    error.clear();
    return File(OwnedHandle(fd));
}

std::string Folder::createUnique(std::string_view prefix, std::string_view suffix, std::error_code& error) const {
    return createUniqueWith(prefix, suffix, error, [this](const std::string& candidate) {
        return ::openat(fdOf(handle_.get()), candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        kNewFileMode);
    });
}

void Folder::link(const std::string& existing, const std::string& name, std::error_code& error) const {
    // Flag 0 gives a link named `existing` the second name itself, not the file it leads to. A
    // name already taken makes the call fail, so nothing is replaced.
    if (::linkat(fdOf(handle_.get()), existing.c_str(), fdOf(handle_.get()), name.c_str(), 0) != 0) {
        error = lastError();
        return;
    }
    error.clear();
}

void Folder::remove(const std::string& name, std::error_code& error) const {
    // Without AT_REMOVEDIR a folder is refused; a link is removed itself, not its target.
    if (::unlinkat(fdOf(handle_.get()), name.c_str(), 0) != 0) {
        error = lastError();
        return;
    }
    error.clear();
}

void Folder::flushToDisk() const {
    ::fsync(fdOf(handle_.get()));
}

bool Folder::isStillAt(const std::filesystem::path& path) const {
    struct stat opened {};
    struct stat named {};
    // Inode numbers are unique within one volume only, so the device is compared too. A link at
    // `path` counts as a change even when it leads here.
    return ::fstat(fdOf(handle_.get()), &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && S_ISDIR(named.st_mode) &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

}  // namespace belmora::platform
