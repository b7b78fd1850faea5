// The version is written once, in src/version.js: the build hands it to the program as
// kVersion and the packer writes it into every page's static addresses.
#include "assets/asset_catalog.h"
#include "assets/brotli_decode.h"
#include "config.h"
#include "packer.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace belmora {
namespace {

// Answers an asset's text as it was before compression. A missing key throws, which fails the
// calling test with the key's name.
std::string served(std::string_view key) {
    const assets::Asset* asset = assets::builtInCatalog().find(std::string(key));
    if (asset == nullptr) throw std::runtime_error("no asset " + std::string(key));
    return assets::decompress(*asset);
}

TEST(Version, IsTheVersionOfThePages) {
    // The match is on exact text: double quotes or other spacing in the script fail it even when
    // the versions agree.
    EXPECT_NE(served("/version.js").find("APP_VERSION = '" + std::string(kVersion) + "'"), std::string::npos)
        << "kVersion must be the APP_VERSION of src/version.js";
}

TEST(Version, IsWrittenIntoEveryServedAddressAndNoPlaceholderIsLeft) {
    const std::string home = served("/home.html");
    std::size_t addresses = 0;
    for (std::size_t at = home.find("v="); at != std::string::npos; at = home.find("v=", at + 1)) {
        // Skips a "v=" that merely ends a longer word, as in "rev="; ';' admits "&amp;v=".
        if (home[at - 1] != '?' && home[at - 1] != ';') continue;
        ++addresses;
        // For "?v=1.2.3", `at` is the 'v' and the five characters from `at + 2` are compared.
        EXPECT_EQ(home.compare(at + 2, kVersion.size(), kVersion), 0) << home.substr(at, 20);
    }
    // Without this count, a page with no addresses would pass the loop unchecked.
    EXPECT_GT(addresses, 10u) << "the home page's scripts, style sheet and links carry the version";
    EXPECT_NE(served("/report-sheet.js").find("monthly-report-template.html?v=" + std::string(kVersion)),
              std::string::npos);
    for (const assets::Asset& asset : assets::builtInCatalog().assets) {
        EXPECT_EQ(assets::decompress(asset).find(packer::kVersionPlaceholder), std::string::npos) << asset.key;
    }
}

}  // namespace
}  // namespace belmora
