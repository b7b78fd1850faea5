// What the program asks of its own process.
#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>

namespace belmora::platform {

// Every file and folder the process makes from here on is readable by the user alone
// (they hold customer data): on POSIX the file mode mask 077.
void keepNewFilesPrivate();

inline constexpr std::size_t kStartupStackBytes = 8 * 1024 * 1024;

struct ThreadCreationError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Runs `work` on a new thread with a stack of `stackBytes` and waits for it; whatever it
// throws is thrown again here. Throws ThreadCreationError when no such thread can start.
void runOnThreadWithStack(std::size_t stackBytes, const std::function<void()>& work);

}  // namespace belmora::platform
