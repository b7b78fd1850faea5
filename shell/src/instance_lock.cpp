/*
 * Maps the three results of the platform's file lock onto one call: a lock taken is wrapped and
 * returned, a lock held elsewhere gives nullopt so the caller can retry, and a real failure throws
 * with the system's message.
 */
#include "instance_lock.h"

#include "config.h"

#include <string>
#include <utility>

namespace belmora {

std::optional<InstanceLock> InstanceLock::tryAcquire(const std::filesystem::path& file) {
    platform::FileLock::Failure failure = platform::FileLock::Failure::none;
    std::error_code error;
    std::optional<platform::FileLock> lock = platform::FileLock::tryTake(file, failure, error);
    if (lock) return InstanceLock(std::move(*lock));
    switch (failure) {
        // No lock and no failure means that the file is held by another process, which is not an
        // error.
        case platform::FileLock::Failure::none:
            return std::nullopt;
        case platform::FileLock::Failure::open:
            throw ConfigError("cannot open the lock file " + file.string() + ": " + error.message());
        case platform::FileLock::Failure::lock:
            break;
    }
    throw ConfigError("cannot lock the file " + file.string() + ": " + error.message());
}

}  // namespace belmora
