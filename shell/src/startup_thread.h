#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>

namespace belmora {

inline constexpr std::size_t kStartupStackBytes = 8 * 1024 * 1024;

struct ThreadCreationError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Runs the work on a new thread with the given stack size and waits for it. An
// exception thrown by the work is rethrown here.
void runOnThreadWithStack(std::size_t stackBytes, const std::function<void()>& work);

}  // namespace belmora
