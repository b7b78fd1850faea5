#include "saving/closing.h"

#include <iostream>

namespace belmora::saving {

const char* Closing::scriptOf(Call call) {
    switch (call) {
        case Call::prepare:
            // Pages without the shared form script (start, home, guide) hold no input.
            return "return typeof FormUtils === 'object' && FormUtils !== null && typeof FormUtils.prepareToClose === "
                   "'function' ? await FormUtils.prepareToClose() : false;";
        case Call::confirm:
            // The answer comes from the page's own dialog, once the user has chosen.
            return "return await FormUtils.confirmClose();";
        case Call::finish:
            break;
    }
    // Most pages do not load the backups script: a page with the store gets it now. A page
    // without the store (the forwarding page) has no backup to write.
    return "if (typeof Backups !== 'object' || Backups === null) {"
           "  if (typeof LocalDb !== 'object' || LocalDb === null) return null;"
           "  await new Promise((resolve, reject) => {"
           "    const script = document.createElement('script');"
           "    script.src = 'backups.js' + (window.APP_VERSION ? '?v=' + encodeURIComponent(window.APP_VERSION) : '');"
           "    script.onload = resolve;"
           "    script.onerror = () => reject(new Error('backups.js'));"
           "    document.head.appendChild(script);"
           "  });"
           "}"
           "return await Backups.beforeClose();";
}

std::optional<Closing::Effects> Closing::begin() {
    if (state_ != State::idle) return std::nullopt;
    state_ = State::preparing;
    return Effects{StartTimer{kPageAnswerTimeoutMs}, CallPage{Call::prepare}};
}

Closing::Effects Closing::answered(Call call, std::optional<bool> answer) {
    switch (call) {
        case Call::prepare:
            if (state_ != State::preparing) return {};
            // A page that cannot say holds nothing to lose.
            if (!answer.value_or(false)) return finish(false);
            // The page has answered: from here the user decides, without a time limit.
            state_ = State::confirming;
            return {StopTimer{}, CallPage{Call::confirm}};
        case Call::confirm:
            if (state_ != State::confirming) return {};
            if (answer.value_or(true)) return finish(true);
            state_ = State::idle;  // the user stays; a later close asks again
            return {};
        case Call::finish:
            if (state_ != State::finishing) return {};
            state_ = State::settling;
            return {SettleWrites{}};
    }
    return {};
}

// Leaving is decided: the page's backup of the changes no backup holds, then the
// program's writes, within the bound.
Closing::Effects Closing::finish(bool startTimer) {
    state_ = State::finishing;
    if (!startTimer) return {CallPage{Call::finish}};
    return {StartTimer{kPageAnswerTimeoutMs}, CallPage{Call::finish}};
}

Closing::Effects Closing::settled() {
    return state_ == State::settling ? closeNow() : Effects{};
}

Closing::Effects Closing::timedOut() {
    if (state_ == State::idle || state_ == State::confirming || state_ == State::closed) return {};
    std::cerr << "belmora-trial: the page did not get ready for closing within " << kPageAnswerTimeoutMs / 1000
              << " s; closing the window\n";
    return closeNow();
}

Closing::Effects Closing::closeNow() {
    if (state_ == State::closed) return {};
    state_ = State::closed;
    return {StopTimer{}, CancelCalls{}, AbandonWrites{}, CloseWindow{}};
}

Closing::Effects Closing::pageGone() {
    return state_ == State::idle || state_ == State::closed ? Effects{} : closeNow();
}

}  // namespace belmora::saving
