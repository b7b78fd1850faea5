// The channel through which a second start of the program on the same profile asks the
// running one to bring its window to the front: a Unix socket in a folder only the user
// can enter (the runtime folder), named after the profile and answered by the instance
// that holds the profile's lock; connections of other users are refused. Works without a
// session bus.
#pragma once

#include "glib_ownership.h"

#include <gio/gio.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace belmora::host::gtk {

// Brings the window to the front, passing on the starting program's startup
// notification id (may be empty); answers false when there is no window any more.
using PresentWindow = std::function<bool(const std::string& startupId)>;

class ActivationListener {
public:
    // Answers requests on the profile's socket from the main loop. A socket file
    // left behind by an instance that was killed is replaced; the caller holds the
    // profile's lock, so no other instance listens there. Throws std::runtime_error when
    // the socket cannot be opened.
    ActivationListener(const std::filesystem::path& profileFolder, PresentWindow present);
    ~ActivationListener();
    ActivationListener(const ActivationListener&) = delete;
    ActivationListener& operator=(const ActivationListener&) = delete;

private:
    struct Request;
    static gboolean onIncoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer self);
    static void onRead(GObject* stream, GAsyncResult* result, gpointer request);
    static void readMore(std::unique_ptr<Request> request);
    void answer(Request& request);

    GObjectPtr<GSocketService> service_;
    GObjectPtr<GCancellable> cancellable_;
    std::filesystem::path socketFile_;
    PresentWindow present_;
};

// Asks the instance listening on the profile's socket to present its window.
// Returns false, with the reason in `failure`, when nothing answers there or the
// instance has no window any more.
bool requestPresentation(const std::filesystem::path& profileFolder, const std::string& startupId,
                         std::string& failure);

}  // namespace belmora::host::gtk
