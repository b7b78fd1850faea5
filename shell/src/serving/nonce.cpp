/*
 * Adapts the platform's random number to the signature of NonceSource.
 */
#include "serving/nonce.h"

#include "platform/random.h"

namespace belmora::serving {

std::uint64_t systemRandomNonce() {
    return platform::randomNumber();
}

}  // namespace belmora::serving
