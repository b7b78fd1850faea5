/*
 * Decodes a catalog entry in one call, into a buffer allocated at its recorded size.
 */
#include "assets/brotli_decode.h"

#include <brotli/decode.h>

#include <stdexcept>

namespace belmora::assets {

std::string decompress(const Asset& asset) {
    std::string bytes(asset.size, '\0');
    std::size_t decodedSize = bytes.size();
    const BrotliDecoderResult result = BrotliDecoderDecompress(
        asset.compressed.size(), asset.compressed.data(), &decodedSize, reinterpret_cast<std::uint8_t*>(bytes.data()));
    // A longer stream fails for lack of room; a shorter one succeeds but lowers decodedSize.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || decodedSize != asset.size) {
        throw std::runtime_error("damaged asset " + std::string(asset.key));
    }
    return bytes;
}

}  // namespace belmora::assets
