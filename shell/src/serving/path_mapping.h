// Request path -> asset key. Every path is answered from the table: a path that
// names no asset falls back to the start page.
#pragma once

#include "assets/asset_catalog.h"

#include <string>
#include <string_view>

namespace belmora::serving {

// Percent-decodes the text; malformed escapes stay as they are, and byte sequences
// that are not valid UTF-8 become U+FFFD.
std::string percentDecode(std::string_view text);

// The key of the asset that answers the request path (query and fragment ignored).
// Returns an empty string only when the table has no "/index.html" either.
std::string chooseAssetKey(const assets::AssetCatalog& catalog, std::string_view requestPath);

}  // namespace belmora::serving
