// The web bridge built natively: whichever allocation fails inside a call, the call still gives
// an answer, the failure never escapes it, and what it took is freed (AddressSanitizer's leak
// check sees the rest).
#include "base/FullStop.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <ostream>
#include <string>
#include <vector>

// The bridge's C interface as web/core-api.js sees it.
extern "C" {
// Opaque: the test reaches it only through BridgeAnswer and BridgeFree.
struct Answer;
// ok is 1 for success; text may be null, which ShownBy reads as empty; bytes and size give the
// returned file.
struct AnswerView {
    std::int32_t ok;
    std::int32_t type;
    std::int32_t codes[8];
    const char* text;
    const std::uint8_t* bytes;
    std::uint32_t size;
};
const AnswerView* BridgeAnswer(const Answer* answer);
void BridgeFree(Answer* answer);
// The test below requires it to return the same view every time, and that view must stay readable
// after BridgeFree.
Answer* BridgeNoMemory();
Answer* BridgeLoad(int typeIndex, const char* fileName, const std::uint8_t* file,
                   std::uint32_t size);
Answer* BridgeSave(int typeIndex, const char* fileName, const std::uint8_t* file,
                   std::uint32_t size, const std::int32_t* codes, const char* const* amounts);
Answer* BridgeRecharge(int typeIndex, const char* fileName, const std::uint8_t* file,
                       std::uint32_t size, int character);
}

// Allocations counted down while armed: the one that reaches zero fails, as a full memory would.
namespace {
// -1 means disarmed. Armed with n, the allocation numbered n from 0 fails: 0 fails the first, 2
// lets two succeed and fails the third. The counter then drops to -1, so each arming fails exactly
// one allocation.
long allocationsLeft = -1;
// Tells the loop whether the armed failure was reached or the call finished with fewer
// allocations.
bool failed = false;
} // namespace

void* operator new(std::size_t size) {
    if (allocationsLeft >= 0 && allocationsLeft-- == 0) {
        failed = true;
        throw std::bad_alloc();
    }
    // A request of 0 bytes still gets a distinct non-null block, as operator new must give.
    if (void* memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
// Routed through the counting form, so nothrow allocations are counted too and give nullptr when
// they fail.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return operator new(size, std::nothrow);
}
// Every form of new allocates with malloc, so every form of delete frees.
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}

namespace shellforge {
namespace {

// A missing example reads as empty, which the test then refuses by name.
std::vector<std::uint8_t> Example(const std::string& name) {
    std::ifstream in(std::filesystem::path(SHELLFORGE_EXAMPLES_DIR) / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Passed unchanged to BridgeSave for every example.
const std::int32_t kCodes[4]{4, 3, -1, 0};
const char* const kAmounts[4]{"1", "$F", " 7", "64"};

struct Call {
    const char* what;
    Answer* (*run)(int type, const std::vector<std::uint8_t>& file, const char* name);
};
const Call kCalls[]{
    {"Load by its content",
     [](int, const std::vector<std::uint8_t>& file, const char* name) {
         // Ignores the type found earlier and passes type 0, as its name "by its content" says.
         return BridgeLoad(0, name, file.data(), static_cast<std::uint32_t>(file.size()));
     }},
    {"Save",
     [](int type, const std::vector<std::uint8_t>& file, const char* name) {
         return BridgeSave(type, name, file.data(), static_cast<std::uint32_t>(file.size()), kCodes,
                           kAmounts);
     }},
    {"Recharge Health",
     [](int type, const std::vector<std::uint8_t>& file, const char* name) {
         // Recharges character 2 of the loaded type.
         return BridgeRecharge(type, name, file.data(), static_cast<std::uint32_t>(file.size()), 2);
     }},
};

// An answer as the page reads it.
struct Shown {
    bool ok;
    int type;
    std::vector<std::int32_t> codes;
    std::string text;
    std::vector<std::uint8_t> bytes;
    bool operator==(const Shown&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Shown& shown) {
    out << (shown.ok ? "ok" : "refused") << ", type " << shown.type << ", codes";
    for (const std::int32_t code : shown.codes)
        out << " " << code;
    return out << ", " << shown.bytes.size() << " bytes, \"" << shown.text << "\"";
}
Shown ShownBy(const Answer* answer) {
    const AnswerView& view = *BridgeAnswer(answer);
    return {view.ok == 1,
            view.type,
            {std::begin(view.codes), std::end(view.codes)},
            view.text ? view.text : "",
            {view.bytes, view.bytes + view.size}};
}

// For each example, a load finds the type. Each call is then run once unarmed to get its expected
// answer, and again with allocation 0, 1, 2 and so on failing. With three allocations, runs 0 to 2
// each hit a failure and run 3 ends the loop.
TEST(BridgeTest, EveryAllocationThatFailsStillGivesAnAnswer) {
    const std::string noMemory = WithFullStop(std::string(std::bad_alloc().what()));
    for (const char* name : {"ramfill-fceux.fc1", "ramfill-mednafen.mc0", "t-mesen2_1.mss",
                             "ramfill-retroarch-nestopia.state"}) {
        const std::vector<std::uint8_t> file = Example(name);
        ASSERT_FALSE(file.empty()) << name;
        Answer* loaded = BridgeLoad(0, name, file.data(), static_cast<std::uint32_t>(file.size()));
        const int type = BridgeAnswer(loaded)->type;
        ASSERT_EQ(BridgeAnswer(loaded)->ok, 1) << name;
        BridgeFree(loaded);
        for (const Call& call : kCalls) {
            SCOPED_TRACE(std::string(call.what) + " of " + name);
            // What the call gives when memory does not run out.
            Answer* whole = call.run(type, file, name);
            const Shown expected = ShownBy(whole);
            BridgeFree(whole);
            ASSERT_TRUE(expected.ok) << expected.text;
            int refusals = 0;
            for (long fail = 0;; ++fail) {
                failed = false;
                allocationsLeft = fail;
                Answer* answer = call.run(type, file, name);
                allocationsLeft = -1;
                // Even a failed allocation must produce an answer, never a null pointer.
                ASSERT_NE(answer, nullptr) << "allocation " << fail;
                const Shown shown = ShownBy(answer);
                BridgeFree(answer);
                if (!failed)
                    break;
                // A failure the core got past must not change its answer; else it is a refusal
                // with words, the editor's for running out of memory or the core's own.
                if (shown.ok)
                    EXPECT_EQ(shown, expected) << "allocation " << fail << " failed";
                else
                    EXPECT_FALSE(shown.text.empty()) << "allocation " << fail;
                // Counts answers with the editor's own out-of-memory words; at least one is
                // required, so that path is really reached.
                refusals += shown.text == noMemory;
            }
            EXPECT_GT(refusals, 0);
        }
    }
}

TEST(BridgeTest, TheOutOfMemoryAnswerIsTheEditorsWordsAndOutlivesItsFree) {
    Answer* answer = BridgeNoMemory();
    BridgeFree(answer);
    EXPECT_EQ(BridgeAnswer(answer)->ok, 0);
    EXPECT_STREQ(BridgeAnswer(answer)->text,
                 WithFullStop(std::string(std::bad_alloc().what())).c_str());
    // A second call returns the same view as the one already freed.
    EXPECT_EQ(BridgeAnswer(BridgeNoMemory()), BridgeAnswer(answer));
}

} // namespace
} // namespace shellforge
