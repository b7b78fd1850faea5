/*
 * Feeds each event of a close (the request, the page's answer, the timeout, the loss of the page)
 * to `closing_` and hands the effects it returns to apply(), which carries them out in order.
 * Those effects lead to the next event: a call comes back through onAnswered(), a timer through
 * onTimeout(), settled writes through a callback. The page calls of one request share one
 * cancellable, so a single cancel ends them together.
 */
#include "host/gtk/close_request.h"

#include <iostream>
#include <memory>
#include <utility>

namespace belmora::host::gtk {

// One call of the page's function under way; `request` is read only when the call was not
// cancelled (a cancelled call may be answered after its request is gone).
struct CloseRequest::Call {
    CloseRequest* request;
    saving::Closing::Call call;
};

CloseRequest::CloseRequest(std::function<void()> closeWindow, Writes writes)
    : closeWindow_(std::move(closeWindow)), writes_(std::move(writes)) {}

CloseRequest::~CloseRequest() {
    // The timer holds a bare pointer to this object, so it must not outlive it.
    stopTimer();
    if (cancellable_) g_cancellable_cancel(cancellable_.get());
}

bool CloseRequest::begin(WebKitWebView* view) {
    auto effects = closing_.begin();
    if (!effects) return false;
    view_ = view;
    // A cancelled GCancellable stays cancelled, so each accepted request gets a fresh one; the old
    // one would end the new calls at once.
    cancellable_.reset(g_cancellable_new());
    apply(std::move(*effects));
    return true;
}

void CloseRequest::closeNow() {
    apply(closing_.closeNow());
}

void CloseRequest::pageGone() {
    apply(closing_.pageGone());
}

// May re-enter itself: `settle` can call back at once when nothing is being written, and the
// settled effects then run before the rest of this list. Each run iterates its own copy of the
// effects, so the nesting does not disturb the loop.
void CloseRequest::apply(saving::Closing::Effects effects) {
    using Closing = saving::Closing;
    for (const Closing::Effect& effect : effects) {
        if (const auto* call = std::get_if<Closing::CallPage>(&effect)) {
            webkit_web_view_call_async_javascript_function(view_, Closing::scriptOf(call->call), -1, nullptr, nullptr,
                                                           nullptr, cancellable_.get(), onAnswered,
                                                           new Call{this, call->call});
        } else if (const auto* timer = std::get_if<Closing::StartTimer>(&effect)) {
            // `timer_` holds one id, so a running timer is removed before its id is overwritten.
            stopTimer();
            timer_ = g_timeout_add(static_cast<guint>(timer->milliseconds), onTimeout, this);
        } else if (std::holds_alternative<Closing::StopTimer>(effect)) {
            stopTimer();
        } else if (std::holds_alternative<Closing::SettleWrites>(effect)) {
            // Settled only once the page's call has ended: the request is still there.
            writes_.settle([this] { apply(closing_.settled()); });
        } else if (std::holds_alternative<Closing::AbandonWrites>(effect)) {
            writes_.abandon();
        } else if (std::holds_alternative<Closing::CancelCalls>(effect)) {
            if (cancellable_) g_cancellable_cancel(cancellable_.get());
        } else if (std::holds_alternative<Closing::CloseWindow>(effect)) {
            closeWindow_();
        }
    }
}

void CloseRequest::onAnswered(GObject* view, GAsyncResult* result, gpointer data) {
    // Takes back the Call allocated in apply(), so it is freed on each path, the cancelled one
    // included.
    const std::unique_ptr<Call> call(static_cast<Call*>(data));
    ErrorHolder error;
    const GObjectPtr<JSCValue> value(
        webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, error.out()));
    if (error.matches(G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
    if (error) std::cerr << "belmora-trial: the page did not answer the close request: " << error.message() << '\n';
    // Stays empty when the call failed or returned something other than a boolean: `undefined` is
    // passed on as no answer, not as false.
    std::optional<bool> answer;
    if (value && jsc_value_is_boolean(value.get())) answer = jsc_value_to_boolean(value.get()) != FALSE;
    call->request->apply(call->request->closing_.answered(call->call, answer));
}

gboolean CloseRequest::onTimeout(gpointer self) {
    auto& request = *static_cast<CloseRequest*>(self);
    // Cleared before apply(), as returning G_SOURCE_REMOVE ends this source: a StopTimer effect
    // then finds nothing to remove, and the id of a newly started timer is kept.
    request.timer_ = 0;
    request.apply(request.closing_.timedOut());
    return G_SOURCE_REMOVE;
}

void CloseRequest::stopTimer() {
    if (timer_ != 0) g_source_remove(timer_);
    timer_ = 0;
}

}  // namespace belmora::host::gtk
