// The program's settings, fixed at build time, and the folders derived from them.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace belmora {

inline constexpr std::string_view kProductName = "ベルモラ電気管理体験版";
// The APP_VERSION of src/version.js, handed over by the build, which also writes it into
// the pages' addresses.
inline constexpr std::string_view kVersion = BELMORA_VERSION;
inline constexpr std::string_view kApplicationIdentifier = "jp.belmora.denki-kanri.trial";
inline constexpr std::string_view kWindowLabel = "main";
inline constexpr std::string_view kWindowTitle = "ベルモラ電気管理 体験版";
inline constexpr int kWindowWidth = 1100;
inline constexpr int kWindowHeight = 760;
inline constexpr std::string_view kStartPage = "index.html";
// The scheme of the application-internal origin: pages live at belmora://app/<file>.
inline constexpr std::string_view kAppScheme = "belmora";
inline constexpr std::string_view kAppHost = "app";
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self' 'unsafe-inline' data: blob:; img-src 'self' data: blob:; "
    "style-src 'self' 'unsafe-inline'; connect-src 'self' blob:; frame-src 'none'; object-src 'none'";

// Whether an address belongs to the application-internal origin; the window shows nothing else.
inline bool isApplicationAddress(std::string_view uri) {
    constexpr std::string_view separator = "://";
    return uri.starts_with(kAppScheme) && uri.substr(kAppScheme.size()).starts_with(separator) &&
           uri.substr(kAppScheme.size() + separator.size()).starts_with(kAppHost) &&
           uri.substr(kAppScheme.size() + separator.size() + kAppHost.size()).starts_with('/');
}

// A Blob address made by one of the application's pages (blob:belmora://app/<id>).
inline bool isApplicationBlobAddress(std::string_view uri) {
    constexpr std::string_view blob = "blob:";
    return uri.starts_with(blob) && isApplicationAddress(uri.substr(blob.size()));
}

struct ConfigError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Config {
    std::string productName;
    std::string version;
    std::string identifier;
    std::string windowLabel;
    std::string windowTitle;
    int windowWidth = 0;
    int windowHeight = 0;
    std::string startUrl;  // absolute URL on the application-internal origin
    std::string contentSecurityPolicy;
    std::filesystem::path dataDirectory;  // the web view profile: IndexedDB, local storage
    std::filesystem::path cacheDirectory;
};

// Where the XDG base folders point; empty means "use the default below HOME".
struct UserFolders {
    std::string dataHome;
    std::string cacheHome;
    std::string home;
};

UserFolders userFoldersFromEnvironment();

// Builds the configuration and creates the profile folders. Throws ConfigError with a
// message fit for the user when a folder cannot be resolved, created or written.
Config buildConfig(const UserFolders& folders);

}  // namespace belmora
