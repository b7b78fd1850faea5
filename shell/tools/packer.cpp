#include "packer.h"

#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace belmora::packer {
namespace {

bool startsWithIgnoringCase(std::string_view text, std::size_t at, std::string_view prefix) {
    if (text.size() - std::min(at, text.size()) < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[at + i])) != prefix[i]) return false;
    }
    return true;
}

std::size_t findIgnoringCase(std::string_view text, std::string_view needle, std::size_t from) {
    for (std::size_t at = from; at + needle.size() <= text.size(); ++at) {
        if (startsWithIgnoringCase(text, at, needle)) return at;
    }
    return std::string_view::npos;
}

bool isHtmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

struct StartTag {
    bool hasSrc = false;
    std::size_t end = std::string_view::npos;  // index just past '>'
};

// Parses the attributes of a start tag beginning at `at` (just after the tag name).
StartTag parseAttributes(std::string_view html, std::size_t at) {
    StartTag tag;
    while (at < html.size()) {
        while (at < html.size() && (isHtmlSpace(html[at]) || html[at] == '/')) ++at;
        if (at >= html.size()) break;
        if (html[at] == '>') {
            tag.end = at + 1;
            return tag;
        }
        const std::size_t nameStart = at;
        while (at < html.size() && !isHtmlSpace(html[at]) && html[at] != '=' && html[at] != '>' && html[at] != '/') {
            ++at;
        }
        std::string name(html.substr(nameStart, at - nameStart));
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (name == "src") tag.hasSrc = true;
        while (at < html.size() && isHtmlSpace(html[at])) ++at;
        if (at < html.size() && html[at] == '=') {
            ++at;
            while (at < html.size() && isHtmlSpace(html[at])) ++at;
            if (at < html.size() && (html[at] == '"' || html[at] == '\'')) {
                const char quote = html[at];
                const std::size_t close = html.find(quote, at + 1);
                at = close == std::string_view::npos ? html.size() : close + 1;
            } else {
                while (at < html.size() && !isHtmlSpace(html[at]) && html[at] != '>') ++at;
            }
        }
    }
    return tag;
}

struct EvpContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

}  // namespace

std::string normalizeLineEnds(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        result.push_back(text[i]);
    }
    return result;
}

std::string scriptHashSource(std::string_view scriptText) {
    const std::string normalized = normalizeLineEnds(scriptText);
    std::unique_ptr<EVP_MD_CTX, EvpContextDeleter> context(EVP_MD_CTX_new());
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), normalized.data(), normalized.size()) != 1 ||
        EVP_DigestFinal_ex(context.get(), digest, &digestLength) != 1) {
        throw std::runtime_error("SHA-256 digest failed");
    }
    std::string base64(4 * ((digestLength + 2) / 3) + 1, '\0');
    const int written =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()), digest, static_cast<int>(digestLength));
    base64.resize(static_cast<std::size_t>(written));
    return "'sha256-" + base64 + "'";
}

std::vector<std::string> inlineScripts(std::string_view html) {
    std::vector<std::string> scripts;
    std::size_t at = 0;
    while ((at = html.find('<', at)) != std::string_view::npos) {
        if (html.compare(at, 4, "<!--") == 0) {
            const std::size_t close = html.find("-->", at + 4);
            if (close == std::string_view::npos) break;
            at = close + 3;
            continue;
        }
        const std::size_t afterName = at + 7;
        if (!startsWithIgnoringCase(html, at, "<script") || afterName >= html.size() ||
            !(isHtmlSpace(html[afterName]) || html[afterName] == '>' || html[afterName] == '/')) {
            ++at;
            continue;
        }
        const StartTag tag = parseAttributes(html, afterName);
        if (tag.end == std::string_view::npos) break;
        const std::size_t close = findIgnoringCase(html, "</script", tag.end);
        const std::size_t textEnd = close == std::string_view::npos ? html.size() : close;
        if (!tag.hasSrc && textEnd > tag.end) {
            scripts.emplace_back(html.substr(tag.end, textEnd - tag.end));
        }
        at = textEnd;
    }
    return scripts;
}

std::vector<std::uint8_t> brotliCompress(std::string_view bytes) {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16);
    std::size_t outSize = out.size();
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, bytes.size(),
                               reinterpret_cast<const std::uint8_t*>(bytes.data()), &outSize, out.data())) {
        throw std::runtime_error("Brotli compression failed");
    }
    out.resize(outSize);
    return out;
}

namespace {

bool isTextAsset(std::string_view name) {
    return name.ends_with(".html") || name.ends_with(".js") || name.ends_with(".css");
}

bool isVersionCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+';
}

// A `v=` query value that starts with a digit, after "?", "&" or "&amp;".
std::size_t findWrittenVersion(std::string_view text) {
    for (std::size_t at = text.find("v="); at != std::string_view::npos; at = text.find("v=", at + 1)) {
        const bool afterQuery = at > 0 && (text[at - 1] == '?' || text[at - 1] == '&' || text[at - 1] == ';');
        if (afterQuery && at + 2 < text.size() && std::isdigit(static_cast<unsigned char>(text[at + 2]))) return at;
    }
    return std::string_view::npos;
}

}  // namespace

std::string servedText(std::string_view name, std::string_view content, std::string_view version) {
    if (version.empty() || !std::all_of(version.begin(), version.end(), isVersionCharacter)) {
        throw std::runtime_error("the version \"" + std::string(version) + "\" is not of the form 1.2.3");
    }
    if (!isTextAsset(name)) return std::string(content);
    if (const std::size_t at = findWrittenVersion(content); at != std::string_view::npos) {
        const std::size_t lineStart = content.rfind('\n', at);
        const std::size_t lineEnd = content.find('\n', at);
        const std::size_t from = lineStart == std::string_view::npos ? 0 : lineStart + 1;
        throw std::runtime_error(std::string(name) + " writes a version of its own (" +
                                 std::string(content.substr(from, lineEnd - from)) + "); write " +
                                 std::string(kVersionPlaceholder) + " for the program's version");
    }
    std::string served;
    served.reserve(content.size());
    std::size_t from = 0;
    for (std::size_t at = content.find(kVersionPlaceholder); at != std::string_view::npos;
         at = content.find(kVersionPlaceholder, from)) {
        served.append(content.substr(from, at - from)).append(version);
        from = at + kVersionPlaceholder.size();
    }
    served.append(content.substr(from));
    return served;
}

PackedAssets pack(std::vector<SourceFile> files, std::string_view version) {
    std::sort(files.begin(), files.end(), [](const SourceFile& a, const SourceFile& b) { return a.name < b.name; });
    PackedAssets packed;
    for (const SourceFile& source : files) {
        const SourceFile file{source.name, servedText(source.name, source.content, version)};
        const std::string key = "/" + file.name;
        packed.files.push_back({key, brotliCompress(file.content), file.content.size()});
        if (key.ends_with(".js")) {
            packed.globalScriptHashes.push_back(scriptHashSource(file.content));
        } else if (key.ends_with(".html")) {
            PageHashList page{key, {}};
            for (const std::string& script : inlineScripts(file.content)) {
                page.hashes.push_back(scriptHashSource(script));
            }
            if (!page.hashes.empty()) packed.pageScriptHashes.push_back(std::move(page));
        }
    }
    return packed;
}

std::vector<SourceFile> readPageFolder(const std::filesystem::path& folder) {
    std::vector<SourceFile> files;
    // Each file is served under its base name, wherever it sits: a second file of one name
    // would silently take the first one's address.
    std::map<std::string, std::filesystem::path> pathOfName;
    auto entry = std::filesystem::recursive_directory_iterator(folder);
    for (; entry != std::filesystem::recursive_directory_iterator(); ++entry) {
        const std::string name = entry->path().filename().string();
        if (name.starts_with(".")) {
            if (entry->is_directory()) entry.disable_recursion_pending();
            continue;
        }
        if (entry->is_directory()) continue;
        if (!entry->is_regular_file()) {
            throw std::runtime_error("the page folder holds " + entry->path().string() +
                                     ", which is neither a file nor a folder");
        }
        const auto [known, added] = pathOfName.emplace(name, entry->path());
        if (!added) {
            throw std::runtime_error("two page files are named " + name + ": " + known->second.string() + " and " +
                                     entry->path().string());
        }
        std::ifstream in(entry->path(), std::ios::binary);
        if (!in) throw std::runtime_error("cannot read " + entry->path().string());
        std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad()) throw std::runtime_error("cannot read " + entry->path().string());
        files.push_back({name, std::move(content)});
    }
    return files;
}

namespace {

std::string cppStringLiteral(std::string_view text) {
    std::string literal = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            literal += '\\';
            literal += c;
        } else if (byte < 0x20 || byte >= 0x7f) {
            static constexpr char kHex[] = "0123456789abcdef";
            literal += "\\x";
            literal += kHex[byte >> 4];
            literal += kHex[byte & 0xf];
            literal += "\"\"";  // ends the escape so a following hex digit is not swallowed
        } else {
            literal += c;
        }
    }
    return literal + "\"";
}

void writeStringArray(std::ostringstream& out, const std::string& name, const std::vector<std::string>& values) {
    out << "constexpr std::string_view " << name << "[] = {\n";
    for (const std::string& value : values) out << "    " << cppStringLiteral(value) << ",\n";
    out << "};\n";
}

}  // namespace

std::string generateCatalogSource(const PackedAssets& packed) {
    std::ostringstream out;
    out << "// Generated by pack_assets from the page folder; do not edit.\n"
           "#include \"assets/asset_catalog.h\"\n\n"
           "namespace belmora::assets {\nnamespace {\n\n";
    for (std::size_t i = 0; i < packed.files.size(); ++i) {
        out << "// " << packed.files[i].key << "\nconstexpr std::uint8_t kData" << i << "[] = {";
        const auto& bytes = packed.files[i].compressed;
        for (std::size_t b = 0; b < bytes.size(); ++b) {
            if (b % 20 == 0) out << "\n   ";
            out << ' ' << static_cast<unsigned>(bytes[b]) << ',';
        }
        out << "\n};\n";
    }
    if (!packed.files.empty()) {
        out << "\nconstexpr Asset kAssets[] = {\n";
        for (std::size_t i = 0; i < packed.files.size(); ++i) {
            out << "    {" << cppStringLiteral(packed.files[i].key) << ", kData" << i << ", " << packed.files[i].size
                << "},\n";
        }
        out << "};\n";
    }
    if (!packed.globalScriptHashes.empty()) {
        writeStringArray(out, "kGlobalScriptHashes", packed.globalScriptHashes);
    }
    for (std::size_t i = 0; i < packed.pageScriptHashes.size(); ++i) {
        writeStringArray(out, "kPageHashes" + std::to_string(i), packed.pageScriptHashes[i].hashes);
    }
    if (!packed.pageScriptHashes.empty()) {
        out << "constexpr PageScriptHashes kPageScriptHashes[] = {\n";
        for (std::size_t i = 0; i < packed.pageScriptHashes.size(); ++i) {
            out << "    {" << cppStringLiteral(packed.pageScriptHashes[i].pageKey) << ", kPageHashes" << i << "},\n";
        }
        out << "};\n";
    }
    out << "\n}  // namespace\n\nconst AssetCatalog& builtInCatalog() {\n"
           "    static const AssetCatalog catalog{\n"
        << "        " << (packed.files.empty() ? "{}" : "kAssets") << ",\n"
        << "        " << (packed.globalScriptHashes.empty() ? "{}" : "kGlobalScriptHashes") << ",\n"
        << "        " << (packed.pageScriptHashes.empty() ? "{}" : "kPageScriptHashes") << ",\n"
        << "    };\n    return catalog;\n}\n\n}  // namespace belmora::assets\n";
    return out.str();
}

}  // namespace belmora::packer
