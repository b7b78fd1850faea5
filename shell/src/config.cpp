#include "config.h"

#include "platform/files.h"
#include "platform/random.h"

#include <cstdlib>
#include <system_error>

namespace belmora {
namespace {

std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// An XDG base folder: the variable when it holds an absolute path (relative ones are
// ignored, as the XDG rules say), else the default below the home folder.
std::filesystem::path baseFolder(const std::string& configured, const std::string& home,
                                 const std::filesystem::path& defaultBelowHome, std::string_view variable) {
    if (!configured.empty() && std::filesystem::path(configured).is_absolute()) return configured;
    if (home.empty() || !std::filesystem::path(home).is_absolute()) {
        throw ConfigError("cannot locate the user's folders: neither " + std::string(variable) +
                          " nor HOME names an absolute folder");
    }
    return std::filesystem::path(home) / defaultBelowHome;
}

// Creates and removes a small file in the folder: a folder that exists but takes no new
// files (no write permission, a read-only file system) fails here, not later inside the
// web view, which would lose the user's data without a word.
void probeWritable(const std::filesystem::path& folder) {
    const std::filesystem::path probe = folder / (".write-probe-" + std::to_string(platform::randomNumber()));
    std::error_code error;
    if (!platform::createNewFile(probe, error)) {
        throw ConfigError("cannot write in the folder " + folder.string() + ": " + error.message());
    }
    platform::removeFile(probe, error);
    if (error) throw ConfigError("cannot remove the file " + probe.string() + ": " + error.message());
}

// The profile and cache folders hold every customer and record: only the user may enter
// them. A folder made wider earlier is narrowed (its files are left as they are); a
// symbolic link the user put in its place is followed and left alone.
std::filesystem::path createPrivateFolder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder.parent_path(), error);
    if (error) throw ConfigError("cannot create the folder " + folder.parent_path().string() + ": " + error.message());
    platform::PrivateFolderStep failed{};
    if (!platform::makePrivateFolder(folder, failed, error)) {
        const char* what = failed == platform::PrivateFolderStep::create    ? "create"
                           : failed == platform::PrivateFolderStep::examine ? "examine"
                                                                            : "restrict the permissions of";
        throw ConfigError(std::string("cannot ") + what + " the folder " + folder.string() + ": " + error.message());
    }
    probeWritable(folder);
    return folder;
}

}  // namespace

UserFolders userFoldersFromEnvironment() {
    return {environmentValue("XDG_DATA_HOME"), environmentValue("XDG_CACHE_HOME"), environmentValue("HOME")};
}

Config buildConfig(const UserFolders& folders) {
    Config config;
    config.productName = kProductName;
    config.version = kVersion;
    config.identifier = kApplicationIdentifier;
    config.windowLabel = kWindowLabel;
    config.windowTitle = kWindowTitle;
    config.windowWidth = kWindowWidth;
    config.windowHeight = kWindowHeight;
    config.startUrl = std::string(kAppScheme) + "://" + std::string(kAppHost) + "/" + std::string(kStartPage);
    config.contentSecurityPolicy = kContentSecurityPolicy;
    const std::string identifier(kApplicationIdentifier);
    config.dataDirectory =
        createPrivateFolder(baseFolder(folders.dataHome, folders.home, ".local/share", "XDG_DATA_HOME") / identifier);
    config.cacheDirectory =
        createPrivateFolder(baseFolder(folders.cacheHome, folders.home, ".cache", "XDG_CACHE_HOME") / identifier);
    return config;
}

}  // namespace belmora
