#include "host/gtk/close_request.h"

#include <iostream>
#include <string>
#include <utility>

namespace belmora::host::gtk {
namespace {

// Writing a pending save takes a few milliseconds; a page that has not answered after
// this long is taken as hung. The backup at closing gets the same bound, from the moment
// the page is ready (or the user has chosen to leave).
constexpr guint kPageAnswerTimeoutMs = 4000;

// Pages without the shared form script (start, home, guide) hold no input.
constexpr const char* kPrepareScript =
    "return typeof FormUtils === 'object' && FormUtils !== null && typeof FormUtils.prepareToClose === 'function'"
    " ? await FormUtils.prepareToClose() : false;";
// The answer comes from the page's own dialog, once the user has chosen.
constexpr const char* kConfirmScript = "return await FormUtils.confirmClose();";
// A page without the backups script has no backup to write.
constexpr const char* kFinishScript =
    "return typeof Backups === 'object' && Backups !== null && typeof Backups.beforeClose === 'function'"
    " ? await Backups.beforeClose() : null;";

// The page's answer as a boolean; `fallback` when the call failed or answered something else.
bool booleanResult(GObject* view, GAsyncResult* result, bool fallback, bool& cancelled) {
    ErrorHolder error;
    const GObjectPtr<JSCValue> value(
        webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, error.out()));
    cancelled = error.matches(G_IO_ERROR, G_IO_ERROR_CANCELLED);
    if (error) {
        if (!cancelled) std::cerr << "belmora-trial: the page did not answer the close request: " << error.message() << '\n';
        return fallback;
    }
    return value && jsc_value_is_boolean(value.get()) ? jsc_value_to_boolean(value.get()) : fallback;
}

}  // namespace

CloseRequest::CloseRequest(std::function<void()> closeWindow, Writes writes)
    : closeWindow_(std::move(closeWindow)), writes_(std::move(writes)) {}

CloseRequest::~CloseRequest() {
    stopTimer();
    if (cancellable_) g_cancellable_cancel(cancellable_.get());
}

bool CloseRequest::begin(WebKitWebView* view) {
    if (running_ || closed_) return false;
    running_ = true;
    cancellable_.reset(g_cancellable_new());
    startTimer();
    webkit_web_view_call_async_javascript_function(view, kPrepareScript, -1, nullptr, nullptr, nullptr,
                                                   cancellable_.get(), onPrepared, this);
    return true;
}

void CloseRequest::closeNow() {
    if (closed_) return;
    closed_ = true;
    stopTimer();
    if (cancellable_) g_cancellable_cancel(cancellable_.get());
    if (writes_.abandon) writes_.abandon();
    closeWindow_();
}

// Leaving is decided: the page's backup of the changes no backup holds, then the
// program's writes, within the bound.
void CloseRequest::finish(WebKitWebView* view) {
    webkit_web_view_call_async_javascript_function(view, kFinishScript, -1, nullptr, nullptr, nullptr,
                                                   cancellable_.get(), onFinished, this);
}

void CloseRequest::onFinished(GObject* view, GAsyncResult* result, gpointer self) {
    bool cancelled = false;
    booleanResult(view, result, false, cancelled);
    if (cancelled) return;
    auto& request = *static_cast<CloseRequest*>(self);
    if (!request.writes_.settle) {
        request.closeNow();
        return;
    }
    // Settled only once the page's call has ended: the request is still there.
    request.writes_.settle([&request] { request.closeNow(); });
}

// A cancelled call may be answered after its request is gone: `self` is read only when
// the call was not cancelled.
void CloseRequest::onPrepared(GObject* view, GAsyncResult* result, gpointer self) {
    bool cancelled = false;
    const bool mustAsk = booleanResult(view, result, false, cancelled);
    if (cancelled) return;
    auto& request = *static_cast<CloseRequest*>(self);
    if (!mustAsk) {
        request.finish(WEBKIT_WEB_VIEW(view));
        return;
    }
    // The page has answered: from here the user decides, without a time limit.
    request.stopTimer();
    webkit_web_view_call_async_javascript_function(WEBKIT_WEB_VIEW(view), kConfirmScript, -1, nullptr, nullptr,
                                                   nullptr, request.cancellable_.get(), onConfirmed, self);
}

void CloseRequest::onConfirmed(GObject* view, GAsyncResult* result, gpointer self) {
    bool cancelled = false;
    const bool leave = booleanResult(view, result, true, cancelled);
    if (cancelled) return;
    auto& request = *static_cast<CloseRequest*>(self);
    if (leave) {
        request.startTimer();
        request.finish(WEBKIT_WEB_VIEW(view));
    } else {
        request.running_ = false;  // the user stays; a later close asks again
    }
}

gboolean CloseRequest::onTimeout(gpointer self) {
    auto& request = *static_cast<CloseRequest*>(self);
    request.timer_ = 0;
    std::cerr << "belmora-trial: the page did not get ready for closing within " << kPageAnswerTimeoutMs / 1000
              << " s; closing the window\n";
    request.closeNow();
    return G_SOURCE_REMOVE;
}

void CloseRequest::startTimer() {
    stopTimer();
    timer_ = g_timeout_add(kPageAnswerTimeoutMs, onTimeout, this);
}

void CloseRequest::stopTimer() {
    if (timer_ != 0) g_source_remove(timer_);
    timer_ = 0;
}

}  // namespace belmora::host::gtk
