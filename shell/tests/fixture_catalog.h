// An asset catalog built in memory from named file contents through the packer, so
// that tests do not depend on what the page folder holds today.
#pragma once

#include "assets/asset_catalog.h"
#include "packer.h"

#include <string>
#include <vector>

namespace belmora::testing {

class FixtureCatalog {
public:
    explicit FixtureCatalog(std::vector<packer::SourceFile> files);
    FixtureCatalog(const FixtureCatalog&) = delete;
    FixtureCatalog& operator=(const FixtureCatalog&) = delete;

    const assets::AssetCatalog& catalog() const { return catalog_; }

private:
    packer::PackedAssets packed_;
    std::vector<assets::Asset> assets_;
    std::vector<std::string_view> globalHashes_;
    std::vector<std::vector<std::string_view>> pageHashViews_;
    std::vector<assets::PageScriptHashes> pageHashes_;
    assets::AssetCatalog catalog_;
};

}  // namespace belmora::testing
