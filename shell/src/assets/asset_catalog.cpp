/*
 * Searches the catalog's tables from front to back for an exact key; results point into the tables
 * instead of copying them.
 */
#include "assets/asset_catalog.h"

#include <algorithm>

namespace belmora::assets {

const Asset* AssetCatalog::find(std::string_view key) const {
    const auto it = std::find_if(assets.begin(), assets.end(), [key](const Asset& asset) { return asset.key == key; });
    return it == assets.end() ? nullptr : &*it;
}

std::span<const std::string_view> AssetCatalog::inlineScriptHashes(std::string_view pageKey) const {
    const auto it = std::find_if(pageScriptHashes.begin(), pageScriptHashes.end(),
                                 [pageKey](const PageScriptHashes& page) { return page.pageKey == pageKey; });
    // An unlisted page yields an empty span, just like a listed page without hashes.
    return it == pageScriptHashes.end() ? std::span<const std::string_view>{} : it->hashes;
}

}  // namespace belmora::assets
