// How long answering a request costs: decoding the largest asset, and a whole page
// response with its policy and nonces.
#include "assets/asset_catalog.h"
#include "assets/brotli_decode.h"
#include "config.h"
#include "serving/request_handler.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

// The reference stays valid after the return because the local span is only a view of the
// catalog's storage. The catalog must hold at least one asset, as max_element yields end for an
// empty range. Among equal sizes the first wins.
const belmora::assets::Asset& largestAsset() {
    const auto assets = belmora::assets::builtInCatalog().assets;
    return *std::max_element(assets.begin(), assets.end(),
                             [](const auto& a, const auto& b) { return a.size < b.size; });
}

void DecodeLargestAsset(benchmark::State& state) {
    const auto& asset = largestAsset();
    for (auto _ : state) benchmark::DoNotOptimize(belmora::assets::decompress(asset));
    state.SetLabel(std::string(asset.key) + ", " + std::to_string(asset.size) + " bytes");
    // Throughput counts decompressed bytes: 10 iterations over a 2,000-byte asset report 20,000.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * asset.size));
}
BENCHMARK(DecodeLargestAsset);

void AnswerLargestAsset(benchmark::State& state) {
    // Built outside the loop, so only handle() is timed.
    const belmora::serving::RequestHandler handler(belmora::assets::builtInCatalog(), belmora::kContentSecurityPolicy);
    const auto& asset = largestAsset();
    for (auto _ : state) benchmark::DoNotOptimize(handler.handle(asset.key));
    state.SetLabel(std::string(asset.key));
}
BENCHMARK(AnswerLargestAsset);

}  // namespace
