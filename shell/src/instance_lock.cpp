/*
 * Takes an exclusive file lock without waiting and ties it to a descriptor owned by one
 * InstanceLock at a time. Moving passes the descriptor on and leaves -1 behind, which the
 * destructor and the assignment skip when closing.
 */
#include "instance_lock.h"

#include "config.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

namespace belmora {

std::optional<InstanceLock> InstanceLock::tryAcquire(const std::filesystem::path& file) {
    // Close-on-exec: the web view's helper processes must not inherit (and so keep) the lock.
    const int descriptor = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        const int error = errno;
        throw ConfigError("cannot open the lock file " + file.string() + ": " + std::strerror(error));
    }
    // Owns the descriptor before locking is tried, so the nullopt and throw paths below close it
    // too.
    InstanceLock lock(descriptor);
    int result = 0;
    // A signal can interrupt the call, which says nothing about the lock, so it is tried again.
    do {
        result = ::flock(descriptor, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) return lock;
    const int error = errno;
    if (error == EWOULDBLOCK) return std::nullopt;
    throw ConfigError("cannot lock the file " + file.string() + ": " + std::strerror(error));
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
    if (this != &other) {
        // A lock already held here is given up before the other one is taken over.
        if (descriptor_ >= 0) ::close(descriptor_);
        descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
}

InstanceLock::~InstanceLock() {
    if (descriptor_ >= 0) ::close(descriptor_);  // closing the only descriptor releases the lock
}

}  // namespace belmora
