// Randomness from the system's own source, for what must not be guessed (the nonces of
// the pages' content security policy, the names of temporary files).
#pragma once

#include <cstdint>
#include <span>

namespace belmora::platform {

// Fills `bytes` from the system's random source; throws std::system_error when it fails.
void fillRandom(std::span<unsigned char> bytes);

inline std::uint64_t randomNumber() {
    std::uint64_t value = 0;
    fillRandom(std::span(reinterpret_cast<unsigned char*>(&value), sizeof value));
    return value;
}

}  // namespace belmora::platform
