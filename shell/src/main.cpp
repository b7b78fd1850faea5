// The desktop program: builds its configuration on a start-up thread, makes sure it is
// the only instance on the profile, then hands over to the platform host, which runs
// until the window is closed.
#include "assets/asset_catalog.h"
#include "config.h"
#include "host/host.h"
#include "instance_lock.h"
#include "platform/process.h"
#include "serving/request_handler.h"

#include <chrono>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

namespace {

constexpr int kConfigurationFailedStatus = 101;
constexpr int kRunningInstanceUnreachableStatus = 1;
// How long a second start keeps trying to reach an instance that is starting or closing.
constexpr auto kReachRunningInstanceFor = std::chrono::seconds(10);
constexpr auto kReachRetryInterval = std::chrono::milliseconds(100);

// Reports a start-up failure on stderr and, unless BELMORA_NO_ERROR_DIALOG is set (as
// the tests do), in an error dialog when there is a display.
int failStartup(const std::string& line, const std::string& detail, int status) {
    std::cerr << "belmora-trial: " << line << '\n';
    if (std::getenv("BELMORA_NO_ERROR_DIALOG") == nullptr) belmora::host::showStartupError(detail);
    return status;
}

}  // namespace

int main() {
    // Everything the program and its web view write (the database, local storage, the
    // cache, saved files) holds customer data: readable by the user alone.
    belmora::platform::keepNewFilesPrivate();
    std::optional<belmora::Config> config;
    try {
        belmora::platform::runOnThreadWithStack(belmora::platform::kStartupStackBytes, [&config] {
            config = belmora::buildConfig(belmora::userFoldersFromEnvironment());
        });
    } catch (const belmora::platform::ThreadCreationError& error) {
        return failStartup(std::string("fatal error: ") + error.what(), error.what(), kConfigurationFailedStatus);
    } catch (const std::exception& error) {
        return failStartup(std::string("failed to build the configuration: ") + error.what(), error.what(),
                           kConfigurationFailedStatus);
    }

    // One instance per profile: a second start brings the open window to the front
    // instead of opening another window on the same IndexedDB.
    std::optional<belmora::InstanceLock> lock;
    const auto deadline = std::chrono::steady_clock::now() + kReachRunningInstanceFor;
    while (true) {
        try {
            lock = belmora::InstanceLock::tryAcquire(config->dataDirectory / belmora::kInstanceLockFileName);
        } catch (const std::exception& error) {
            return failStartup(std::string("failed to build the configuration: ") + error.what(), error.what(),
                               kConfigurationFailedStatus);
        }
        if (lock) break;
        std::string failure;
        if (belmora::host::presentRunningInstance(*config, failure)) {
            std::cout << "belmora-trial: already running; the open window was brought to the front" << std::endl;
            return 0;
        }
        // The running instance may still be opening its window, or closing it and so
        // about to release the profile: try again for a while.
        if (std::chrono::steady_clock::now() >= deadline) {
            return failStartup("already running on this profile, but the running program did not answer: " + failure,
                               "It is already running on this profile, but its window could not be reached: " + failure,
                               kRunningInstanceUnreachableStatus);
        }
        std::this_thread::sleep_for(kReachRetryInterval);
    }

    const belmora::serving::RequestHandler handler(belmora::assets::builtInCatalog(), config->contentSecurityPolicy);
    return belmora::host::run(*config, handler);
}
