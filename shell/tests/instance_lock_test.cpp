/*
 * Checks that a lock file admits one holder at a time, also within one process, and that the lock
 * follows its object through a move.
 */
#include "instance_lock.h"
#include "config.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace belmora {
namespace {

std::filesystem::path makeTemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "belmora-lock-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

TEST(InstanceLock, IsHeldByOneHolderAtATimeAndFreedWithIt) {
    const std::filesystem::path folder = makeTemporaryFolder();
    const std::filesystem::path file = folder / kInstanceLockFileName;
    {
        std::optional<InstanceLock> first = InstanceLock::tryAcquire(file);
        ASSERT_TRUE(first.has_value());
        EXPECT_FALSE(InstanceLock::tryAcquire(file).has_value()) << "a second holder while the first holds it";
        const InstanceLock moved = std::move(*first);
        // Destroys the moved-from object, which must not release the lock that `moved` now owns.
        first.reset();
        EXPECT_FALSE(InstanceLock::tryAcquire(file).has_value()) << "moving the lock keeps it held";
    }
    EXPECT_TRUE(InstanceLock::tryAcquire(file).has_value()) << "free again once the holder is gone";
    // A lock file that cannot be created throws, unlike a lock held elsewhere, which gives an
    // empty optional.
    EXPECT_THROW(InstanceLock::tryAcquire(folder / "missing" / kInstanceLockFileName), ConfigError);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace belmora
