/*
 * Answers a request path with a status, a body and, for HTML, a policy header made for that one
 * response. The path is mapped to an asset, the asset is decompressed, and the nonce placeholders
 * in the page are filled while the same nonces are added to a copy of the base policy. Body and
 * header therefore belong together and must be sent as a pair. Exceptions from these steps end in
 * the public entry point.
 */
#include "serving/request_handler.h"

#include "assets/brotli_decode.h"
#include "serving/path_mapping.h"

#include <algorithm>
#include <exception>
#include <string>

namespace belmora::serving {
namespace {

// Replaces every occurrence of the placeholder by a fresh nonce; returns the nonces.
std::vector<std::string> replaceNoncePlaceholders(std::string& text, std::string_view placeholder,
                                                  const NonceSource& nonces) {
    std::vector<std::string> used;
    // The search goes on behind the inserted nonce. Each occurrence gets its own number, so the
    // policy has to list them all.
    for (std::size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at)) {
        std::string nonce = std::to_string(nonces());
        text.replace(at, placeholder.size(), nonce);
        at += nonce.size();
        used.push_back(std::move(nonce));
    }
    return used;
}

void addSources(ContentSecurityPolicy& policy, std::string_view directiveName, const std::vector<std::string>& nonces,
                std::span<const std::string_view> hashes) {
    // With nothing to add the directive must not be created: a new script-src or style-src would
    // replace the fallback to default-src in the browser.
    if (nonces.empty() && hashes.empty()) return;
    auto& sources = policy.directive(directiveName);
    // A directive created here no longer inherits from default-src, so the page's own files need
    // 'self'. The check avoids a second entry when the base policy has it.
    if (std::find(sources.begin(), sources.end(), "'self'") == sources.end()) sources.push_back("'self'");
    for (const std::string& nonce : nonces) sources.push_back("'nonce-" + nonce + "'");
    for (const std::string_view hash : hashes) sources.emplace_back(hash);
}

}  // namespace

// The name is compared exactly, including upper and lower case; the pointer is valid only while
// the headers stay unchanged.
const std::string* Response::header(std::string_view name) const {
    const auto it =
        std::find_if(headers.begin(), headers.end(), [name](const auto& entry) { return entry.first == name; });
    return it == headers.end() ? nullptr : &it->second;
}

std::string_view contentTypeFor(std::string_view key) {
    if (key.ends_with(".html")) return "text/html";
    if (key.ends_with(".js")) return "text/javascript";
    if (key.ends_with(".css")) return "text/css";
    if (key.ends_with(".png")) return "image/png";
    if (key.ends_with(".svg")) return "image/svg+xml";
    return "application/octet-stream";
}

RequestHandler::RequestHandler(const assets::AssetCatalog& catalog, std::string_view basePolicy, NonceSource nonces)
    : catalog_(catalog), basePolicy_(ContentSecurityPolicy::parse(basePolicy)), nonces_(std::move(nonces)) {}

Response RequestHandler::handle(std::string_view requestPath) const {
    try {
        return answer(requestPath);
    } catch (const std::exception& error) {
        // A new response is built, so nothing of a half-finished answer, such as its body or asset
        // key, goes out with the error.
        Response failure;
        failure.status = 500;
        failure.contentType = "text/plain";
        failure.body = std::string("internal error: ") + error.what();
        return failure;
    }
}

Response RequestHandler::answer(std::string_view requestPath) const {
    Response response;
    response.assetKey = chooseAssetKey(catalog_, requestPath);
    const assets::Asset* asset = catalog_.find(response.assetKey);
    // An unknown path has already fallen back to the start page and is answered with 200, so 404
    // means that the table lacks that page too.
    if (!asset) {
        response.status = 404;
        response.contentType = "text/plain";
        response.body = "not found";
        return response;
    }
    response.contentType = contentTypeFor(asset->key);
    response.body = assets::decompress(*asset);
    if (asset->key.ends_with(".html")) {
        // applyPolicy edits the body in place, so it needs the decompressed text and must run
        // before the response is returned.
        response.headers.emplace_back("Content-Security-Policy", applyPolicy(asset->key, response.body));
    }
    return response;
}

std::string RequestHandler::applyPolicy(std::string_view pageKey, std::string& pageText) const {
    // Working on a copy keeps the nonces of one response out of the next.
    ContentSecurityPolicy policy = basePolicy_;
    std::vector<std::string_view> scriptHashes(catalog_.globalScriptHashes.begin(), catalog_.globalScriptHashes.end());
    const auto inlineHashes = catalog_.inlineScriptHashes(pageKey);
    scriptHashes.insert(scriptHashes.end(), inlineHashes.begin(), inlineHashes.end());
    addSources(policy, "script-src", replaceNoncePlaceholders(pageText, kScriptNoncePlaceholder, nonces_),
               scriptHashes);
    addSources(policy, "style-src", replaceNoncePlaceholders(pageText, kStyleNoncePlaceholder, nonces_), {});
    return policy.serialize();
}

}  // namespace belmora::serving
