// The platform seam: everything that touches the windowing system and the web view.
// Each platform provides run() in its own folder below host/.
#pragma once

#include "config.h"
#include "serving/request_handler.h"

namespace belmora::host {

// Opens the window with its web view on the configured start URL, answers the
// application scheme through the handler and runs the event loop until the window
// is closed. Returns the process exit status; failures are reported to the user here.
int run(const Config& config, const serving::RequestHandler& handler);

}  // namespace belmora::host
