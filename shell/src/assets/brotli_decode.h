#pragma once

#include "assets/asset_catalog.h"

#include <string>

namespace belmora::assets {

// The asset's original bytes. Throws std::runtime_error when the stream is damaged or
// does not decode to the recorded size.
std::string decompress(const Asset& asset);

}  // namespace belmora::assets
