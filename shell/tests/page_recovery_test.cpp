// When the window shows its page again after the page's process ended, and when it gives up.
#include "viewing/page_recovery.h"

#include <gtest/gtest.h>

namespace belmora::viewing {
namespace {

using namespace std::chrono_literals;
using Action = PageRecovery::Action;

TEST(PageRecovery, ShowsThePageAgainUnlessItsProcessEndedAMomentBefore) {
    const auto start = std::chrono::steady_clock::now();
    const struct {
        const char* what;
        std::chrono::seconds at;
        Action action;
    } ends[] = {
        {"the first end", 0s, Action::reload},
        {"an end an hour later", 3600s, Action::reload},
        {"another a minute and a second after that", 3661s, Action::reload},
        {"one 59 seconds later", 3720s, Action::giveUp},
    };
    PageRecovery recovery;
    for (const auto& end : ends) EXPECT_EQ(recovery.processEnded(start + end.at), end.action) << end.what;
}

}  // namespace
}  // namespace belmora::viewing
