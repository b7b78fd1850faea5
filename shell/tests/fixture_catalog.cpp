/*
 * Runs the packer once, keeps its result in packed_ and derives the hash lists as string views
 * into it, so packed_ must stay unchanged while the catalog is in use.
 */
#include "fixture_catalog.h"

#include "config.h"

namespace belmora::testing {

FixtureCatalog::FixtureCatalog(std::vector<packer::SourceFile> files)
    : packed_(packer::pack(std::move(files), kVersion)) {
    for (const auto& file : packed_.files) assets_.push_back({file.key, file.compressed, file.size});
    globalHashes_.assign(packed_.globalScriptHashes.begin(), packed_.globalScriptHashes.end());
    for (const auto& page : packed_.pageScriptHashes) {
        pageHashViews_.emplace_back(page.hashes.begin(), page.hashes.end());
    }
    for (std::size_t i = 0; i < packed_.pageScriptHashes.size(); ++i) {
        // Pairs by index: pageHashViews_[i] was made from page i above.
        pageHashes_.push_back({packed_.pageScriptHashes[i].pageKey, pageHashViews_[i]});
    }
    catalog_ = {assets_, globalHashes_, pageHashes_};
}

}  // namespace belmora::testing
