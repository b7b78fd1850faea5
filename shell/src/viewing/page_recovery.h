// What the window does when the web process that shows its page ends unexpectedly (a
// crash of the engine, or its memory used up): it shows the page again, which reads what
// was typed back from the store (the store lives outside that process), unless it did so
// a moment ago: a page that ends its process as it loads would otherwise be shown again for
// ever. Then the program ends with a message instead.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace belmora::viewing {

class PageRecovery {
public:
    // A second end of the web process within this long of the first is taken as a loop.
    static constexpr std::chrono::seconds kLoopWindow{60};

    enum class Action { reload, giveUp };
    Action processEnded(std::chrono::steady_clock::time_point at);

private:
    std::optional<std::chrono::steady_clock::time_point> lastEnd_;
};

// The message of the program ending after the web process ended again: a heading and the
// line below it, for the user.
struct EndMessage {
    std::string heading;
    std::string detail;
};
EndMessage pageEndedMessage(bool outOfMemory);

}  // namespace belmora::viewing
