// The compiled-in table must be exactly the page folder: every file, byte for byte,
// with the hashes the packer computes from it.
#include "assets/asset_catalog.h"
#include "assets/brotli_decode.h"
#include "packer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace belmora::assets {
namespace {

TEST(BuiltInCatalog, HoldsEveryFileOfThePageFolder) {
    const auto expected = packer::pack(packer::readPageFolder(BELMORA_PAGE_FOLDER));
    const AssetCatalog& catalog = builtInCatalog();
    ASSERT_EQ(catalog.assets.size(), expected.files.size());
    for (const auto& source : packer::readPageFolder(BELMORA_PAGE_FOLDER)) {
        const Asset* asset = catalog.find("/" + source.name);
        ASSERT_NE(asset, nullptr) << source.name;
        EXPECT_EQ(decompress(*asset), source.content) << source.name;
    }
    EXPECT_EQ(std::vector<std::string>(catalog.globalScriptHashes.begin(), catalog.globalScriptHashes.end()),
              expected.globalScriptHashes);
    ASSERT_EQ(catalog.pageScriptHashes.size(), expected.pageScriptHashes.size());
    for (const auto& page : expected.pageScriptHashes) {
        const auto hashes = catalog.inlineScriptHashes(page.pageKey);
        EXPECT_EQ(std::vector<std::string>(hashes.begin(), hashes.end()), page.hashes) << page.pageKey;
    }
}

TEST(BuiltInCatalog, HasTheStartPage) {
    EXPECT_NE(builtInCatalog().find("/index.html"), nullptr);
}

}  // namespace
}  // namespace belmora::assets
