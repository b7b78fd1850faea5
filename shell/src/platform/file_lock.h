// An exclusive lock on a file, held while its holder lives. The system drops it when the
// process ends in any way (a program that was killed never keeps it), and the program's
// child processes (the web view's helpers) do not inherit it.
#pragma once

#include "platform/files.h"

#include <filesystem>
#include <optional>
#include <system_error>

namespace belmora::platform {

class FileLock {
public:
    enum class Failure { none, open, lock };

    // Takes the lock on `file` (created when missing, readable by the user alone). Answers
    // none when another process holds it (`failure` stays none), or when the file could not
    // be opened or locked (`failure` and `error` say which and why).
    static std::optional<FileLock> tryTake(const std::filesystem::path& file, Failure& failure, std::error_code& error);

private:
    // Closing the only handle of the file releases the lock.
    explicit FileLock(OwnedHandle handle) : handle_(std::move(handle)) {}
    OwnedHandle handle_;
};

}  // namespace belmora::platform
