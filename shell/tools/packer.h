// The build step's logic: compress the page folder and compute the script hashes
// that the content security policy allows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace belmora::packer {

// Turns every CR LF pair into a single LF.
std::string normalizeLineEnds(std::string_view text);

// "'sha256-" + Base64(SHA-256(text with CR LF turned into LF)) + "'".
std::string scriptHashSource(std::string_view scriptText);

// The text of every inline script element (no src attribute, non-empty text) of an
// HTML page, in document order. Comments are skipped.
std::vector<std::string> inlineScripts(std::string_view html);

// One Brotli stream of the bytes.
std::vector<std::uint8_t> brotliCompress(std::string_view bytes);

struct PackedFile {
    std::string key;  // "/" + file name
    std::vector<std::uint8_t> compressed;
    std::size_t size = 0;  // bytes before compression
};

struct PageHashList {
    std::string pageKey;
    std::vector<std::string> hashes;
};

struct PackedAssets {
    std::vector<PackedFile> files;                // ascending by key
    std::vector<std::string> globalScriptHashes;  // one per script file, in key order
    std::vector<PageHashList> pageScriptHashes;   // HTML pages with inline scripts only
};

// What the pages write where the program's version belongs: the `?v=` of their static
// addresses and the report template's address. The packer writes the version there.
inline constexpr std::string_view kVersionPlaceholder = "@APP_VERSION@";

// The text as served: every version placeholder of an HTML page, script or style sheet
// replaced by `version`; other files as they are. Throws std::runtime_error on a version
// that is not of digits, letters, '.', '-' and '+', or on a page or script whose static
// address names a version of its own (`?v=1…`), which would outlive the next version.
std::string servedText(std::string_view name, std::string_view content, std::string_view version);

// Packs named file contents as served for `version`; the keys are "/" + name, and the
// script hashes are those of the served bytes.
struct SourceFile {
    std::string name;
    std::string content;
};
PackedAssets pack(std::vector<SourceFile> files, std::string_view version);

// Reads every regular file of the folder and its sub-folders (dot files and dot folders
// excepted), each named by its base name. Throws std::runtime_error on two files of one
// name, on an entry that is neither a file nor a folder, or on an unreadable file.
std::vector<SourceFile> readPageFolder(const std::filesystem::path& folder);

// The C++ source that defines belmora::assets::builtInCatalog().
std::string generateCatalogSource(const PackedAssets& packed);

}  // namespace belmora::packer
