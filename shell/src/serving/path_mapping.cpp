/*
 * Turns a request path into the key of an asset in the table. The path is cut and percent-decoded,
 * its bytes are repaired to valid UTF-8, and the resulting name is tried in four forms against the
 * catalog. Decoding runs first and repair second, because one character may be spread over several
 * escapes.
 */
#include "serving/path_mapping.h"

#include <array>
#include <optional>

namespace belmora::serving {
namespace {

std::optional<int> hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return std::nullopt;
}

struct Utf8Sequence {
    bool valid;
    std::size_t length;  // when invalid: the bytes one U+FFFD stands for (at least 1)
};

// Reads the UTF-8 sequence at `at`. An invalid sequence covers its lead byte and the
// continuation bytes that could still have completed it (the "maximal subpart").
Utf8Sequence readUtf8Sequence(std::string_view bytes, std::size_t at) {
    const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
    const unsigned char lead = byteAt(0);
    if (lead < 0x80) return {true, 1};
    std::size_t expected = 0;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        expected = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        expected = 3;
        // After E0 a second byte below A0 would be an overlong form, so E0 80 stops at length 1
        // and becomes two replacement characters, one for each byte.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        expected = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {false, 1};
    }
    std::size_t length = 1;
    while (length < expected && at + length < bytes.size()) {
        const unsigned char next = byteAt(length);
        const bool fits = length == 1 ? next >= low && next <= high : next >= 0x80 && next <= 0xBF;
        if (!fits) break;
        ++length;
    }
    // Text that ends early also lands here: E2 82 at the end has length 2 of 3, so both bytes
    // become one U+FFFD.
    return {length == expected, length};
}

std::string replaceInvalidUtf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const Utf8Sequence sequence = readUtf8Sequence(bytes, at);
        if (sequence.valid) {
            text.append(bytes.substr(at, sequence.length));
        } else {
            text.append("\xEF\xBF\xBD");
        }
        at += sequence.length;
    }
    return text;
}

}  // namespace

std::string percentDecode(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Two characters must follow the '%', so "%4" at the end is kept as it is. "%2F" gives 2 *
        // 16 + 15 = 47, a '/'.
        if (text[i] == '%' && i + 2 < text.size()) {
            const auto high = hexValue(text[i + 1]);
            const auto low = hexValue(text[i + 2]);
            if (high && low) {
                bytes.push_back(static_cast<char>(*high * 16 + *low));
                i += 2;
                continue;
            }
        }
        bytes.push_back(text[i]);
    }
    return replaceInvalidUtf8(bytes);
}

std::string chooseAssetKey(const assets::AssetCatalog& catalog, std::string_view requestPath) {
    // The cut comes before decoding, so an escaped "%3F" stays part of the name.
    std::string_view path = requestPath.substr(0, requestPath.find_first_of("?#"));
    // Only one slash is dropped. "/docs/" becomes "docs" and tries "/docs", "/docs.html",
    // "/docs/index.html" and then "/index.html"; "/" becomes empty and gets the start page.
    if (path.ends_with('/')) path.remove_suffix(1);
    std::string name = percentDecode(path);
    if (name.empty()) {
        name = "index.html";
    } else if (name.front() == '/') {
        name.erase(0, 1);
    }
    const std::array<std::string, 4> candidates{"/" + name, "/" + name + ".html", "/" + name + "/index.html",
                                                "/index.html"};
    for (const std::string& key : candidates) {
        if (catalog.find(key)) return key;
    }
    return {};
}

}  // namespace belmora::serving
