#pragma once

#include <cstdint>
#include <functional>

namespace belmora::serving {

// Produces the nonces of the policy; injectable so tests can predict them.
using NonceSource = std::function<std::uint64_t()>;

// A fresh unsigned 64-bit number from the operating system's cryptographic random
// source. Throws std::system_error when the source fails.
std::uint64_t systemRandomNonce();

}  // namespace belmora::serving
