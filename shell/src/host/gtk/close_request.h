// Closing the window when the user asks for it (the title bar's close button, the window
// manager, SIGTERM/SIGINT): the page first writes the input its autosave still holds and,
// when input would be lost all the same, asks the user whether to leave. Once leaving,
// the page backs up the changes no backup holds yet, and the program finishes what it
// still writes. A page that does not answer in time is closed anyway, so that a hung page
// cannot keep the program alive; what is still being written then is abandoned.
#pragma once

#include "glib_ownership.h"

#include <webkit2/webkit2.h>

#include <functional>

namespace belmora::host::gtk {

class CloseRequest {
public:
    // What the program still writes when the window closes: `settle` calls its argument
    // once nothing is being written; `abandon` drops what is, as the window closes.
    struct Writes {
        std::function<void(std::function<void()>)> settle;
        std::function<void()> abandon;
    };
    // `closeWindow` destroys the window; it is called at most once.
    CloseRequest(std::function<void()> closeWindow, Writes writes);
    ~CloseRequest();
    CloseRequest(const CloseRequest&) = delete;
    CloseRequest& operator=(const CloseRequest&) = delete;

    // Asks the page of `view` to get ready for closing, then closes the window or, when
    // the user chooses to stay, keeps it. Returns false (and does nothing) while an earlier
    // request is still being answered.
    bool begin(WebKitWebView* view);
    // Closes the window without asking the page (again), abandoning what is still written.
    void closeNow();

private:
    static void onPrepared(GObject* view, GAsyncResult* result, gpointer self);
    static void onConfirmed(GObject* view, GAsyncResult* result, gpointer self);
    static void onFinished(GObject* view, GAsyncResult* result, gpointer self);
    static gboolean onTimeout(gpointer self);
    void finish(WebKitWebView* view);
    void startTimer();
    void stopTimer();

    std::function<void()> closeWindow_;
    Writes writes_;
    GObjectPtr<GCancellable> cancellable_;
    guint timer_ = 0;
    bool running_ = false;
    bool closed_ = false;
};

}  // namespace belmora::host::gtk
