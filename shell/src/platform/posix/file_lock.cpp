/*
 * Takes a non-blocking flock on a file through a descriptor that the returned FileLock owns, so
 * closing it gives the lock up.
 */
#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace belmora::platform {

std::optional<FileLock> FileLock::tryTake(const std::filesystem::path& file, Failure& failure, std::error_code& error) {
    failure = Failure::none;
    error.clear();
    // Close-on-exec: the web view's helper processes must not inherit (and so keep) the lock.
    const int descriptor = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        failure = Failure::open;
        error = {errno, std::generic_category()};
        return std::nullopt;
    }
    // Owned from here on: the returns below without a lock close the descriptor.
    FileLock lock{OwnedHandle(descriptor)};
    int result = 0;
    do {
        result = ::flock(descriptor, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) return lock;
    // Another holder has the lock, which is no failure, so `failure` stays none.
    if (errno == EWOULDBLOCK) return std::nullopt;
    failure = Failure::lock;
    error = {errno, std::generic_category()};
    return std::nullopt;
}

}  // namespace belmora::platform
