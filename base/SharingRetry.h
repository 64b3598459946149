#pragma once
// How long one command keeps trying a save state that another program has open for a moment:
// a virus scanner, the search indexer or cloud sync opens a file briefly right after it was
// written. Make one per command and hand it to every open of that command, the undo included.
// One open waits at most about a second, the whole command about two; once an open has given
// up, every later one of the command tries once without waiting, so a file that another
// program keeps (the running emulator) fails in about a second.
#include <chrono>
#include <functional>

namespace shellforge {

class SharingRetry {
public:
    using Delay = std::chrono::milliseconds;
    using Sleep = std::function<void(Delay)>;
    enum class Outcome { Done, Busy };

    static constexpr Delay kFirstDelay{10}; // doubled after every try
    static constexpr Delay kLongestDelay{250};
    static constexpr Delay kPerOpen{1000};
    static constexpr Delay kPerCommand{2000};

    SharingRetry(); // waits with std::this_thread::sleep_for
    // Waits through sleep instead, so that tests see the delays without spending them.
    explicit SharingRetry(Sleep sleep);
    SharingRetry(const SharingRetry&) = delete;
    SharingRetry& operator=(const SharingRetry&) = delete;

    // Calls attempt until it returns Done (it succeeded, or failed for a reason that waiting
    // does not cure), waiting a growing delay after each Busy while this call's and the
    // command's time last. Returns false when it gave up with the file still busy. Called
    // from within another Run's attempt, it tries once: the outer one does the waiting, so
    // that no wait runs inside another.
    bool Run(const std::function<Outcome()>& attempt);

    // What this command has waited so far.
    Delay Waited() const { return waited_; }

private:
    Sleep sleep_;
    Delay waited_{0};
    bool spent_ = false;
    bool running_ = false; // inside a Run's attempt
};

} // namespace shellforge
