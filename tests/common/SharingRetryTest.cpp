#include "base/SharingRetry.h"

#include <gtest/gtest.h>

#include <vector>

namespace shellforge {
namespace {

using Delay = SharingRetry::Delay;
using Outcome = SharingRetry::Outcome;

// A command's opens, each of a file that is busy for a while after the open starts. Time
// passes only through the retry's sleep, so the schedule shows without anyone waiting.
struct Command {
    explicit Command() : retry([this](Delay delay) { Sleep(delay); }) {}

    // Whether the open got the file, and what it waited.
    std::pair<bool, Delay> Open(Delay busyFor) {
        const Delay start = now;
        const bool opened =
            retry.Run([&] { return now - start < busyFor ? Outcome::Busy : Outcome::Done; });
        return {opened, now - start};
    }
    void Sleep(Delay delay) {
        delays.push_back(delay);
        now += delay;
    }

    Delay now{0};
    std::vector<Delay> delays;
    SharingRetry retry;
};

TEST(SharingRetry, DelaysGrowAndOneOpenGivesUpAfterASecond) {
    Command command;
    EXPECT_EQ(command.Open(Delay(5000)), std::make_pair(false, Delay(1000)));
    const std::vector<Delay> expected{Delay(10),  Delay(20),  Delay(40),  Delay(80),
                                      Delay(160), Delay(250), Delay(250), Delay(190)};
    EXPECT_EQ(command.delays, expected);
}

TEST(SharingRetry, ACommandWaitsTwoSecondsAtMostThenTriesEachOpenOnce) {
    struct Open {
        Delay busyFor;
        bool opened;
        Delay waited;
    };
    struct Case {
        const char* name;
        std::vector<Open> opens;
    };
    const Case cases[] = {
        {"a free file takes no wait", {{Delay(0), true, Delay(0)}, {Delay(0), true, Delay(0)}}},
        {"a brief hold is waited out by the first delay that covers it",
         {{Delay(300), true, Delay(310)}, {Delay(1), true, Delay(10)}}},
        // The emulator keeps the file: the undo after it does not wait again.
        {"after an open gave up, every open tries once",
         {{Delay(5000), false, Delay(1000)},
          {Delay(1), false, Delay(0)},
          {Delay(0), true, Delay(0)},
          {Delay(1), false, Delay(0)}}},
        {"opens that each succeed stop at the command's two seconds",
         {{Delay(700), true, Delay(810)},
          {Delay(700), true, Delay(810)},
          {Delay(700), false, Delay(380)},
          {Delay(1), false, Delay(0)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Command command;
        Delay total{0};
        for (std::size_t i = 0; i < c.opens.size(); ++i) {
            const auto [opened, waited] = command.Open(c.opens[i].busyFor);
            EXPECT_EQ(opened, c.opens[i].opened) << "open " << i;
            EXPECT_EQ(waited.count(), c.opens[i].waited.count()) << "open " << i;
            total += waited;
        }
        EXPECT_EQ(command.retry.Waited(), total);
        EXPECT_LE(total, SharingRetry::kPerCommand);
    }
}

// The fallback's check opens the file before each try of its rename: the open inside the
// rename's wait tries once, and a busy one is one more busy try of the rename.
TEST(SharingRetry, ARunInsideAnotherTriesOnceAndTheOuterOneWaits) {
    struct Case {
        Delay busyFor;
        bool replaced;
        Delay waited;
    };
    for (const Case& c :
         {Case{Delay(300), true, Delay(310)}, Case{Delay(5000), false, Delay(1000)}}) {
        SCOPED_TRACE(c.busyFor.count());
        Command command;
        std::size_t outerTries = 0, innerTries = 0;
        const bool replaced = command.retry.Run([&] {
            ++outerTries;
            const bool opened = command.retry.Run([&] {
                ++innerTries;
                return command.now < c.busyFor ? Outcome::Busy : Outcome::Done;
            });
            return opened ? Outcome::Done : Outcome::Busy;
        });
        EXPECT_EQ(replaced, c.replaced);
        EXPECT_EQ(command.now, c.waited);
        // One inner try for each outer one: only the outer Run slept.
        EXPECT_EQ(innerTries, outerTries);
        EXPECT_EQ(outerTries, command.delays.size() + 1);
    }
}

} // namespace
} // namespace shellforge
