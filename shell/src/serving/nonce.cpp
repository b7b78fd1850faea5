/*
 * Fills a 64-bit number from the kernel's random source, calling again until all eight bytes have
 * arrived.
 */
#include "serving/nonce.h"

#include <sys/random.h>

#include <cerrno>
#include <system_error>

namespace belmora::serving {

std::uint64_t systemRandomNonce() {
    std::uint64_t value = 0;
    auto* bytes = reinterpret_cast<unsigned char*>(&value);
    std::size_t filled = 0;
    while (filled < sizeof value) {
        const ssize_t got = getrandom(bytes + filled, sizeof value - filled, 0);
        if (got < 0) {
            // A signal that arrives before any byte is delivered is no failure, so the same
            // request is repeated.
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "getrandom");
        }
        filled += static_cast<std::size_t>(got);
    }
    return value;
}

}  // namespace belmora::serving
