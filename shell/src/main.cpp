// The desktop program: builds its configuration on a start-up thread, then hands over
// to the platform host, which runs until the window is closed.
#include "assets/asset_catalog.h"
#include "config.h"
#include "host/host.h"
#include "serving/request_handler.h"
#include "startup_thread.h"

#include <exception>
#include <iostream>
#include <optional>

namespace {
constexpr int kConfigurationFailedStatus = 101;
}

int main() {
    std::optional<belmora::Config> config;
    try {
        belmora::runOnThreadWithStack(belmora::kStartupStackBytes, [&config] {
            config = belmora::buildConfig(belmora::userFoldersFromEnvironment());
        });
    } catch (const belmora::ThreadCreationError& error) {
        std::cerr << "belmora-trial: fatal error: " << error.what() << '\n';
        return kConfigurationFailedStatus;
    } catch (const std::exception& error) {
        std::cerr << "belmora-trial: failed to build the configuration: " << error.what() << '\n';
        return kConfigurationFailedStatus;
    }
    const belmora::serving::RequestHandler handler(belmora::assets::builtInCatalog(),
                                                   config->contentSecurityPolicy);
    return belmora::host::run(*config, handler);
}
