/*
 * Tells a loop from a single failure by remembering only the time of the last end, and words the
 * message for giving up.
 */
#include "viewing/page_recovery.h"

namespace belmora::viewing {

PageRecovery::Action PageRecovery::processEnded(std::chrono::steady_clock::time_point at) {
    // Ends 59 s apart give up; exactly 60 s apart reload.
    const bool again = lastEnd_ && at - *lastEnd_ < kLoopWindow;
    lastEnd_ = at;
    return again ? Action::giveUp : Action::reload;
}

EndMessage pageEndedMessage(bool outOfMemory) {
    return {outOfMemory ? "メモリが足りなくなったため、画面の表示が続けて止まりました。プログラムを終了します。"
                        : "画面の表示が続けて止まったため、プログラムを終了します。",
            "入力して保存された内容は、このPCに残っています。もう一度起動してください。"
            "同じことが続くときは、PCを再起動してからお試しください。"};
}

}  // namespace belmora::viewing
