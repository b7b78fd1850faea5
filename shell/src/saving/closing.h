// Closing the window when the user asks for it (the title bar's close button, the window
// manager, SIGTERM/SIGINT), as a state machine free of any window system or web engine:
// the page first writes the input its autosave still holds and, when input would be lost
// all the same, asks the user whether to leave. Once leaving, the page backs up the
// changes no backup holds yet, and the program finishes what it still writes. A page that
// does not answer in time is closed anyway, so that a hung page cannot keep the program
// alive; what is still being written then is abandoned. Each step comes out as effects
// (a call of the page's script, the timer, the writes, the window) that the host carries out.
#pragma once

#include <optional>
#include <variant>
#include <vector>

namespace belmora::saving {

class Closing {
public:
    // Writing a pending save takes a few milliseconds; a page that has not answered after
    // this long is taken as hung. The backup at closing gets the same bound, from the
    // moment the page is ready (or the user has chosen to leave).
    static constexpr int kPageAnswerTimeoutMs = 4000;

    // The page's functions, each answering a boolean:
    enum class Call {
        prepare,  // writes what its autosave holds; true when input would still be lost
        confirm,  // asks the user; true to leave
        finish,   // backs up the changes no backup holds
    };

    // The body of an async function that calls it in the page and answers its boolean.
    static const char* scriptOf(Call call);

    // Call the page's function; tell answered() (unless the calls were cancelled).
    struct CallPage {
        Call call;
    };
    // Start the timer (replacing one that runs); tell timedOut() when it runs out.
    struct StartTimer {
        int milliseconds;
    };
    struct StopTimer {};
    // Tell settled() once nothing is being written any more (at once when nothing is).
    struct SettleWrites {};
    // Drop what is still being written, leaving none of its files.
    struct AbandonWrites {};
    // Cancel the page's calls still running: their answers are not told.
    struct CancelCalls {};
    struct CloseWindow {};
    using Effect = std::variant<CallPage, StartTimer, StopTimer, SettleWrites, AbandonWrites, CancelCalls, CloseWindow>;
    using Effects = std::vector<Effect>;

    // Asks the page to get ready for closing; none (and nothing is done) while an earlier
    // request is still being answered or once the window is closed.
    std::optional<Effects> begin();
    // The page's answer to `call`; none when the call failed or answered no boolean.
    Effects answered(Call call, std::optional<bool> answer);
    Effects settled();
    Effects timedOut();
    // Closes the window without asking the page (again), abandoning what is still written.
    Effects closeNow();
    // The page's process has gone: a close under way goes on without it.
    Effects pageGone();

    bool closed() const { return state_ == State::closed; }

private:
    enum class State { idle, preparing, confirming, finishing, settling, closed };
    Effects finish(bool startTimer);

    State state_ = State::idle;
};

}  // namespace belmora::saving
