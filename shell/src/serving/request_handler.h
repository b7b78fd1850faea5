// Platform-free answering of asset requests: the window's scheme handler and the
// loopback server both adapt this to their transport.
#pragma once

#include "assets/asset_catalog.h"
#include "serving/content_security_policy.h"
#include "serving/nonce.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace belmora::serving {

// Fixed tokens in page text that each response replaces by a fresh nonce.
inline constexpr std::string_view kStyleNoncePlaceholder = "__BELMORA_STYLE_NONCE__";
inline constexpr std::string_view kScriptNoncePlaceholder = "__BELMORA_SCRIPT_NONCE__";

struct Response {
    int status = 200;
    std::string assetKey;
    std::string contentType;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;

    const std::string* header(std::string_view name) const;
};

// The content type for an asset key, decided by its extension.
std::string_view contentTypeFor(std::string_view key);

class RequestHandler {
public:
    RequestHandler(const assets::AssetCatalog& catalog, std::string_view basePolicy,
                   NonceSource nonces = systemRandomNonce);

    // Never throws: a damaged table or a failing random source gives status 500.
    Response handle(std::string_view requestPath) const;

private:
    Response answer(std::string_view requestPath) const;
    // Replaces the placeholders of the page text and returns the page's policy text.
    std::string applyPolicy(std::string_view pageKey, std::string& pageText) const;

    assets::AssetCatalog catalog_;  // spans over static or caller-owned storage
    ContentSecurityPolicy basePolicy_;
    NonceSource nonces_;
};

}  // namespace belmora::serving
