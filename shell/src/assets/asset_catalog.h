// The compiled-in page assets: Brotli-compressed files keyed by "/" + file name, with the
// script hashes that the content security policy allows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace belmora::assets {

struct Asset {
    std::string_view key;
    std::span<const std::uint8_t> compressed;  // one Brotli stream
    std::size_t size;                          // bytes after decompression
};

struct PageScriptHashes {
    std::string_view pageKey;
    std::span<const std::string_view> hashes;  // one per inline script of the page
};

struct AssetCatalog {
    std::span<const Asset> assets;
    std::span<const std::string_view> globalScriptHashes;  // one per script file
    std::span<const PageScriptHashes> pageScriptHashes;

    // Exact, case-sensitive key lookup; nullptr when there is no such asset.
    const Asset* find(std::string_view key) const;
    std::span<const std::string_view> inlineScriptHashes(std::string_view pageKey) const;
};

// The table generated from the page folder at build time.
const AssetCatalog& builtInCatalog();

}  // namespace belmora::assets
