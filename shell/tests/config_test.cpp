/*
 * Builds configurations from folder strings and checks the settings, the folders made on disk and
 * the errors, then two neighbours of the configuration: the address checks and the thread that
 * runs startup work. The folders given to buildConfig lie mostly below a TemporaryFolder, so a
 * test works on a profile of its own that goes away with it. The three strings are the data
 * folder, the cache folder and the home folder used when one of the first two does not serve.
 */
#include "config.h"
#include "platform/process.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>

namespace belmora {
namespace {

class TemporaryFolder {
public:
    TemporaryFolder() {
        // mkdtemp replaces the six X in place, so the pattern must be a writable string; after the
        // call it holds the real path.
        std::string pattern = (std::filesystem::temp_directory_path() / "belmora-config-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    // Runs also when a failed ASSERT leaves the test early, so no folder stays behind.
    ~TemporaryFolder() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

TEST(Config, HoldsTheBuildTimeSettingsAndCreatesTheProfileFolders) {
    TemporaryFolder temp;
    // Neither "data" nor "cache" exists yet, so buildConfig has to make the whole chain of
    // folders. The home string may be empty because both others are absolute.
    const Config config = buildConfig({(temp.path() / "data").string(), (temp.path() / "cache").string(), ""});
    EXPECT_EQ(config.windowLabel, "main");
    EXPECT_EQ(config.windowTitle, "ベルモラ電気管理 体験版");
    EXPECT_EQ(config.windowWidth, 1100);
    EXPECT_EQ(config.windowHeight, 760);
    EXPECT_EQ(config.version, kVersion);
    EXPECT_EQ(config.startUrl, "belmora://app/index.html");
    EXPECT_EQ(config.dataDirectory, temp.path() / "data" / std::string(kApplicationIdentifier));
    EXPECT_EQ(config.cacheDirectory, temp.path() / "cache" / std::string(kApplicationIdentifier));
    EXPECT_TRUE(std::filesystem::is_directory(config.dataDirectory));
    EXPECT_TRUE(std::filesystem::is_directory(config.cacheDirectory));
}

TEST(Config, FallsBackToHomeWhenXdgFoldersAreUnsetOrRelative) {
    TemporaryFolder temp;
    // The empty data string and the relative cache string are both passed over: the XDG rules
    // accept absolute paths only.
    const Config config = buildConfig({"", "relative/cache", temp.path().string()});
    EXPECT_EQ(config.dataDirectory, temp.path() / ".local/share" / std::string(kApplicationIdentifier));
    EXPECT_EQ(config.cacheDirectory, temp.path() / ".cache" / std::string(kApplicationIdentifier));
}

TEST(Config, FailsWhenTheProfileFolderCannotBeMade) {
    TemporaryFolder temp;
    // /dev/null is a device, not a folder, so nothing can be made below it, not even by root.
    EXPECT_THROW(buildConfig({"/dev/null/data", (temp.path() / "cache").string(), ""}), ConfigError);
    // With no home either, there is nothing left to derive a path from.
    EXPECT_THROW(buildConfig({"", "", ""}), ConfigError);
}

TEST(Config, FailsWhenAProfileFolderTakesNoNewFiles) {
    TemporaryFolder temp;
    const std::filesystem::path profile = temp.path() / "data" / std::string(kApplicationIdentifier);
    // A link to a sysfs folder: no one, root included, can create a file there.
    std::filesystem::create_directories(profile.parent_path());
    // The link leads to an existing folder, so making the profile folder is no obstacle and the
    // failure comes from writing in it.
    std::filesystem::create_directory_symlink("/sys", profile);
    try {
        buildConfig({(temp.path() / "data").string(), (temp.path() / "cache").string(), ""});
        ADD_FAILURE() << "the configuration was built";
    } catch (const ConfigError& error) {
        // The message names the profile path, not the link's target; the system's reason after the
        // colon is left open.
        EXPECT_TRUE(std::string(error.what()).starts_with("cannot write in the folder " + profile.string() + ": "))
            << error.what();
    }
    // Removes the link itself; std::filesystem::remove does not follow it.
    std::filesystem::remove(profile);
}

TEST(Config, LeavesNoProbeFileBehind) {
    TemporaryFolder temp;
    const Config config = buildConfig({(temp.path() / "data").string(), (temp.path() / "cache").string(), ""});
    EXPECT_TRUE(std::filesystem::is_empty(config.dataDirectory));
    EXPECT_TRUE(std::filesystem::is_empty(config.cacheDirectory));
}

// The mode bits of a file or folder, such as 0700.
unsigned modeOf(const std::filesystem::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) throw std::runtime_error("stat failed: " + path.string());
    // Drops the file type bits: a folder's 040700 becomes 0700.
    return status.st_mode & 07777;
}

TEST(Config, MakesTheProfileFoldersPrivateAndNarrowsAWiderOneWithoutTouchingItsFiles) {
    TemporaryFolder temp;
    // Under this mask a plain mkdir would give 0755, so finding 0700 shows that buildConfig sets
    // the mode itself. The mask belongs to the whole process and is put back after the last build.
    const mode_t previousMask = ::umask(022);
    const UserFolders folders{(temp.path() / "data").string(), (temp.path() / "cache").string(), ""};
    const Config fresh = buildConfig(folders);
    EXPECT_EQ(modeOf(fresh.dataDirectory), 0700u);
    EXPECT_EQ(modeOf(fresh.cacheDirectory), 0700u);

    // A profile from before, readable by everyone, with a database file in it.
    std::filesystem::permissions(fresh.dataDirectory, std::filesystem::perms(0755));
    const std::filesystem::path file = fresh.dataDirectory / "IndexedDB.sqlite3";
    std::ofstream(file) << "records";
    std::filesystem::permissions(file, std::filesystem::perms(0644));
    // The second build meets the widened folder: it must narrow the folder alone, leaving the
    // file's mode and content.
    const Config again = buildConfig(folders);
    ::umask(previousMask);
    EXPECT_EQ(modeOf(again.dataDirectory), 0700u);
    EXPECT_EQ(modeOf(file), 0644u);
    std::ifstream stored(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(stored), {}), "records");
}

TEST(Config, TellsTheApplicationsOwnAddressesFromAllOthers) {
    const std::pair<const char*, bool> cases[] = {
        {"belmora://app/index.html", true},
        {"belmora://app/monthly-report-print.html?companyId=a&month=2026-07", true},
        {"belmora://app/", true},
        {"belmora://app", false},
        {"belmora://app.example/index.html", false},
        {"belmora://app@example.com/index.html", false},
        {"belmora://other/index.html", false},
        {"https://example.com/", false},
        {"file:///etc/passwd", false},
        {"about:blank", false},
        {"data:text/html,x", false},
        {"", false},
    };
    for (const auto& [uri, inside] : cases) EXPECT_EQ(isApplicationAddress(uri), inside) << uri;

    // The address after "blob:" must itself be the application's; a plain application address is
    // no blob.
    const std::pair<const char*, bool> blobs[] = {
        {"blob:belmora://app/4f1c2b7e-0000-4000-8000-000000000000", true},
        {"blob:belmora://app.example/4f1c", false},
        {"blob:https://example.com/4f1c", false},
        {"belmora://app/index.html", false},
        {"blob:", false},
    };
    for (const auto& [uri, inside] : blobs) EXPECT_EQ(isApplicationBlobAddress(uri), inside) << uri;
}

TEST(StartupThread, RunsTheWorkOnAnEightMebibyteStackAndPassesFailuresOn) {
    std::size_t stackSize = 0;
    bool otherThread = false;
    const pthread_t caller = pthread_self();
    // The work writes this test's locals by reference and they are read right after, so the call
    // must not return before the work has ended.
    platform::runOnThreadWithStack(platform::kStartupStackBytes, [&] {
        pthread_attr_t attributes;
        // A failure here leaves only the lambda; the values then stay 0 and false, and the checks
        // below fail too.
        ASSERT_EQ(pthread_getattr_np(pthread_self(), &attributes), 0);
        pthread_attr_getstacksize(&attributes, &stackSize);
        pthread_attr_destroy(&attributes);
        otherThread = !pthread_equal(caller, pthread_self());
    });
    EXPECT_TRUE(otherThread);
    EXPECT_GE(stackSize, platform::kStartupStackBytes);
    // An exception that leaves a thread's function ends the process, so it has to be carried over
    // and thrown again in the caller, with its type kept.
    EXPECT_THROW(platform::runOnThreadWithStack(platform::kStartupStackBytes, [] { throw ConfigError("broken"); }),
                 ConfigError);
}

}  // namespace
}  // namespace belmora
