// One running program per profile: an exclusive lock on a file in the profile folder,
// held for the life of the process. The system drops it when the process ends in any
// way, so an instance that was killed never blocks the next start.
#pragma once

#include "platform/file_lock.h"

#include <filesystem>
#include <optional>

namespace belmora {

inline constexpr const char* kInstanceLockFileName = "instance.lock";

class InstanceLock {
public:
    // Takes the lock on the file (created when missing); nullopt when another process
    // holds it. Throws ConfigError when the file cannot be opened or locked.
    static std::optional<InstanceLock> tryAcquire(const std::filesystem::path& file);

private:
    explicit InstanceLock(platform::FileLock lock) : lock_(std::move(lock)) {}
    platform::FileLock lock_;
};

}  // namespace belmora
