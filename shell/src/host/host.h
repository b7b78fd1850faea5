// The platform seam: everything that touches the windowing system and the web view.
// Each platform provides these functions in its own folder below host/.
#pragma once

#include "config.h"
#include "serving/request_handler.h"

#include <string>

namespace belmora::host {

// Opens the window with its web view on the configured start URL, answers the
// application scheme through the handler and runs the event loop until the window
// is closed. While it runs, a later start on the same profile can bring the window to
// the front (presentRunningInstance). Returns the process exit status; failures are
// reported to the user here.
int run(const Config& config, const serving::RequestHandler& handler);

// Asks the program already running on the configured profile to bring its window to
// the front. Returns false, with the reason in `failure`, when it could not be reached
// or has no window any more.
bool presentRunningInstance(const Config& config, std::string& failure);

// Shows a start-up failure in an error dialog and returns once the user has closed it
// (or SIGTERM/SIGINT arrived); does nothing without a display.
void showStartupError(const std::string& message);

}  // namespace belmora::host
