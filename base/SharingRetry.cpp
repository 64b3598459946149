/*
 * Calls one open or rename attempt again and again with doubling sleeps. Each wait counts against
 * this call's budget and against the command's total, which the object keeps across calls. spent_
 * makes every Run after a give-up try only once.
 */
#include "base/SharingRetry.h"

#include <algorithm>
#include <thread>

namespace shellforge {

SharingRetry::SharingRetry() : sleep_([](Delay delay) { std::this_thread::sleep_for(delay); }) {}

SharingRetry::SharingRetry(Sleep sleep) : sleep_(std::move(sleep)) {}

bool SharingRetry::Run(const std::function<Outcome()>& attempt) {
    if (running_)
        return attempt() == Outcome::Done;
    running_ = true;
    struct Leave {
        bool& running;
        ~Leave() { running = false; }
    } leave{running_};
    Delay waitedHere{0};
    for (Delay delay = kFirstDelay;; delay *= 2) {
        if (attempt() == Outcome::Done)
            return true;
        const Delay left = std::min(kPerOpen - waitedHere, kPerCommand - waited_);
        if (spent_ || left <= Delay::zero()) {
            spent_ = true;
            return false;
        }
        // With a fresh object the waits are 10, 20, 40, 80, 160, 250 and 250, then the remaining
        // 190, which reaches kPerOpen's 1000.
        const Delay wait = std::min({delay, kLongestDelay, left});
        sleep_(wait);
        waitedHere += wait;
        waited_ += wait;
    }
}

} // namespace shellforge
