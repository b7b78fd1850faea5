// Closing the window when the user asks for it: carries out what saving::Closing decides
// (see saving/closing.h), calling the page's functions in the web view, running the
// close bound's timer and settling or abandoning what the program still writes.
#pragma once

#include "glib_ownership.h"
#include "saving/closing.h"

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
    // The page's process has gone: a close under way goes on without it.
    void pageGone();
    // Whether the window is closed or closing for good.
    bool closed() const { return closing_.closed(); }

private:
    struct Call;
    static void onAnswered(GObject* view, GAsyncResult* result, gpointer call);
    static gboolean onTimeout(gpointer self);
    void apply(saving::Closing::Effects effects);
    void stopTimer();

    std::function<void()> closeWindow_;
    Writes writes_;
    saving::Closing closing_;
    WebKitWebView* view_ = nullptr;  // owned by the window
    GObjectPtr<GCancellable> cancellable_;
    guint timer_ = 0;
};

}  // namespace belmora::host::gtk
