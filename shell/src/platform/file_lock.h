// An exclusive lock on a file, held while its holder lives. The system drops it when the
// process ends in any way (a program that was killed never keeps it), and the program's
// child processes (the web view's helpers) do not inherit it.
#pragma once

#include <cstdint>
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
    static std::optional<FileLock> tryTake(const std::filesystem::path& file, Failure& failure,
                                           std::error_code& error);

    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

private:
    explicit FileLock(std::intptr_t handle) : handle_(handle) {}
    std::intptr_t handle_ = -1;
};

}  // namespace belmora::platform
