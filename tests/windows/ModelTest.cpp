// Random sessions against the real editor window, each step checked against a model of every
// file's bytes and of what the window shows. The model is written from the editor's documented
// behaviour alone: its own offsets, and amount texts whose meaning is known by construction.
// SHELLFORGE_MODEL_SEED and SHELLFORGE_MODEL_RUNS pick the sequences. scripts/wine-run ends a
// run after 120 s, so for thousands of sequences run model_tests.exe under wine directly.
#include "EditorFixture.h"
#include "TestPlatform.h"

#include "base/Utf8.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace shellforge::test {
namespace {

constexpr std::uint64_t kDefaultSeed = 20261215;
constexpr std::uint64_t kDefaultRuns = 40;
constexpr int kMostActions = 25;
// Bounds the shrinking of a pathological case within the run's time; a usual one takes a few
// dozen runs.
constexpr int kMostShrinkRuns = 150;

// Three save states, one with a space and a non-ASCII letter, and a name that is never written.
// UTF-8, as the editor keeps file names.
constexpr std::array<const char*, 4> kFileNames{"a.rs0", "b.ss0", "c \xC3\xBC.ss1", "gone.ss0"};
constexpr std::size_t kSaveStates = 3;

constexpr std::array<const char*, 4> kWho{"Leo", "Raph", "Mike", "Don"};
constexpr std::array<const wchar_t*, 4> kNotices{
    L"Leonardos health has been restored!", L"Raphaels health has been restored!",
    L"Michaelangelos health has been restored!", L"Donatellos health has been restored!"};
constexpr std::array<const char*, 5> kWeaponNames{"None", "Shuriken", "3-Way Shuriken", "Boomerang",
                                                  "Kai"};

// The model's own offsets, so that a wrong table in the editor shows up here.
struct ModelLayout {
    const char* name;
    std::array<std::size_t, 4> codes;
    std::array<std::size_t, 4> health;
    std::array<std::size_t, 4> amounts;
};
constexpr ModelLayout kRockNES{
    "RockNES", {138, 139, 140, 141}, {142, 143, 144, 145}, {191, 192, 193, 194}};
constexpr ModelLayout kNESten{
    "NESten", {144, 145, 146, 147}, {148, 149, 150, 151}, {197, 198, 199, 200}};
// The open dialog's file-type entry: 1 is RockNES, 2 is NESten.
const ModelLayout& LayoutFor(int filter) {
    return filter == 1 ? kRockNES : kNESten;
}

// An amount text and what it means; nothing when it is not an integer.
struct Amount {
    std::string text;
    std::optional<std::int32_t> value;
};

enum class Act {
    Write,    // another program (the emulator) writes a whole save state
    Delete,   // ... or deletes it
    ReadOnly, // the file loses its write permission
    Writable, // ... and gets it back
    Load,
    CancelLoad,
    Pick,
    SetAmount,  // program-set text, any length
    TypeAmount, // typed, at most the two characters the field takes
    Save,
    Recharge,
    Tamper, // changes a byte behind the model's back: only for checking this harness
};

struct Step {
    Act act = Act::CancelLoad;
    std::size_t file = 0;
    int filter = 1;
    std::size_t who = 0;
    int weapon = 0;
    Amount amount;
    std::vector<unsigned char> bytes;
    // Another process holds this file open while the step runs.
    std::optional<std::size_t> held;
};

Step Make(Act act, std::size_t file = 0) {
    Step step;
    step.act = act;
    step.file = file;
    return step;
}

std::string FieldsText(const std::vector<unsigned char>& bytes, const ModelLayout& layout) {
    auto list = [&](const std::array<std::size_t, 4>& offsets) {
        std::ostringstream text;
        for (std::size_t offset : offsets) {
            if (offset != offsets.front())
                text << ' ';
            if (offset < bytes.size())
                text << int(bytes[offset]);
            else
                text << '-';
        }
        return text.str();
    };
    return std::string(layout.name) + " codes " + list(layout.codes) + ", amounts " +
           list(layout.amounts) + ", health " + list(layout.health);
}

std::string Describe(const Step& step) {
    const std::string file = kFileNames[step.file];
    std::string held;
    if (step.held)
        held = std::string(" while another process holds ") + kFileNames[*step.held];
    switch (step.act) {
    case Act::Write:
        return "Emulator writes " + file + " (" + std::to_string(step.bytes.size()) + " bytes; " +
               FieldsText(step.bytes, kRockNES) + "; " + FieldsText(step.bytes, kNESten) + ")";
    case Act::Delete:
        return "Emulator deletes " + file;
    case Act::ReadOnly:
        return "Make " + file + " read-only";
    case Act::Writable:
        return "Make " + file + " writable";
    case Act::Load:
        return std::string("Load ") + LayoutFor(step.filter).name + " " + file + held;
    case Act::CancelLoad:
        return "Load, cancelled";
    case Act::Pick:
        return std::string("Pick ") + kWho[step.who] + " weapon " + std::to_string(step.weapon) +
               " (" + kWeaponNames[static_cast<std::size_t>(step.weapon)] + ")";
    case Act::SetAmount:
    case Act::TypeAmount:
        return std::string(step.act == Act::SetAmount ? "Set " : "Type ") + kWho[step.who] +
               " amount '" + step.amount.text + "'";
    case Act::Save:
        return "Save" + held;
    case Act::Recharge:
        return std::string("Recharge Health ") + kWho[step.who] + held;
    case Act::Tamper:
        return "Something else flips byte 0 of " + file;
    }
    return "?";
}

// ---- the model ----------------------------------------------------------------------------

struct ModelFile {
    bool exists = false;
    bool readOnly = false;
    std::vector<unsigned char> bytes;
};

struct Box {
    std::wstring text;
    bool error;
    bool operator==(const Box&) const = default;
};

struct Model {
    std::array<std::string, 4> paths; // as the open dialog hands them over
    std::array<ModelFile, 4> files;
    Shown window{{-1, -1, -1, -1}, {}, false};
    // What each amount text means.
    std::array<std::optional<std::int32_t>, 4> meanings;
    std::optional<std::size_t> current;
    int filter = 0;
    // What the last step showed, and a name for what it did, for the coverage figures.
    std::vector<Box> boxes;
    std::string outcome;
};

std::wstring CannotOpen(const std::string& path) {
    return L"Cannot open file " + Widen(path) + L".";
}

std::wstring TooShort(const std::string& path, std::size_t offset) {
    return L"The file " + Widen(path) + L" is too short: it has no byte at offset " +
           std::to_wstring(offset) + L".";
}

bool HeldBy(const Step& step, std::size_t file) {
    return step.held && *step.held == file;
}

// The error that reading the eight fields ends in, if any: codes first, then amounts.
std::optional<std::wstring> ReadFailure(const Model& model, std::size_t file, int filter,
                                        bool held) {
    const ModelFile& f = model.files[file];
    if (!f.exists || held)
        return CannotOpen(model.paths[file]);
    const ModelLayout& layout = LayoutFor(filter);
    for (const auto* offsets : {&layout.codes, &layout.amounts})
        for (std::size_t offset : *offsets)
            if (offset >= f.bytes.size())
                return TooShort(model.paths[file], offset);
    return std::nullopt;
}

void Show(Model& model, std::size_t file, int filter) {
    const ModelLayout& layout = LayoutFor(filter);
    const auto& bytes = model.files[file].bytes;
    for (std::size_t i = 0; i < 4; ++i) {
        const int code = bytes[layout.codes[i]];
        model.window.weapons[i] = code < 5 ? code : -1;
        model.window.amounts[i] = std::to_wstring(bytes[layout.amounts[i]]);
        model.meanings[i] = bytes[layout.amounts[i]];
    }
    model.window.editable = true;
    model.current = file;
    model.filter = filter;
}

void Fail(Model& model, std::wstring text, std::string outcome) {
    model.boxes.push_back({std::move(text), true});
    model.outcome = std::move(outcome);
}

void ModelLoad(Model& model, const Step& step) {
    if (auto failure = ReadFailure(model, step.file, step.filter, HeldBy(step, step.file)))
        return Fail(model, *failure, "load refused");
    Show(model, step.file, step.filter);
    model.outcome = "load shown";
}

void ModelSave(Model& model, const Step& step) {
    if (!model.current)
        return;
    for (std::size_t i = 0; i < 4; ++i)
        if (!model.meanings[i])
            return Fail(model, L"'" + model.window.amounts[i] + L"' is not a valid integer value.",
                        "save refused: entry");
    const std::size_t file = *model.current;
    if (auto failure = ReadFailure(model, file, model.filter, HeldBy(step, file)))
        return Fail(model, *failure, "save refused: file");
    ModelFile& f = model.files[file];
    const ModelLayout& layout = LayoutFor(model.filter);
    bool writes = false;
    for (std::size_t i = 0; i < 4; ++i)
        writes = writes || model.window.weapons[i] >= 0 || *model.meanings[i] <= 255;
    if (writes && f.readOnly)
        return Fail(model, CannotOpen(model.paths[file]), "save refused: read-only");
    for (std::size_t i = 0; i < 4; ++i) {
        if (model.window.weapons[i] >= 0)
            f.bytes[layout.codes[i]] = static_cast<unsigned char>(model.window.weapons[i]);
        if (*model.meanings[i] <= 255)
            f.bytes[layout.amounts[i]] = static_cast<unsigned char>(*model.meanings[i] & 0xFF);
    }
    Show(model, file, model.filter);
    model.outcome = writes ? "save written" : "save with nothing to write";
}

void ModelRecharge(Model& model, const Step& step) {
    if (!model.current)
        return;
    const std::size_t file = *model.current;
    ModelFile& f = model.files[file];
    const std::size_t offset = LayoutFor(model.filter).health[step.who];
    if (!f.exists || f.readOnly || HeldBy(step, file))
        return Fail(model, CannotOpen(model.paths[file]), "recharge refused");
    if (offset >= f.bytes.size())
        return Fail(model, TooShort(model.paths[file], offset), "recharge refused");
    f.bytes[offset] = 128;
    model.boxes.push_back({kNotices[step.who], false});
    model.outcome = "recharge done";
}

void Apply(Model& model, const Step& step) {
    model.boxes.clear();
    model.outcome.clear();
    ModelFile& f = model.files[step.file];
    switch (step.act) {
    case Act::Write:
        f = {true, false, step.bytes};
        break;
    case Act::Delete:
        f = {};
        break;
    case Act::ReadOnly:
        f.readOnly = f.exists;
        break;
    case Act::Writable:
        f.readOnly = false;
        break;
    case Act::Load:
        ModelLoad(model, step);
        break;
    case Act::CancelLoad:
        break;
    case Act::Pick:
        // Nobody can edit a disabled window.
        if (model.window.editable)
            model.window.weapons[step.who] = step.weapon;
        break;
    case Act::SetAmount:
    case Act::TypeAmount:
        if (model.window.editable) {
            model.window.amounts[step.who] = Widen(step.amount.text);
            model.meanings[step.who] = step.amount.value;
        }
        break;
    case Act::Save:
        ModelSave(model, step);
        break;
    case Act::Recharge:
        ModelRecharge(model, step);
        break;
    case Act::Tamper:
        break; // the model is not told
    }
}

// ---- random steps ---------------------------------------------------------------------------

int Uniform(std::mt19937& rng, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(rng);
}
bool Chance(std::mt19937& rng, int percent) {
    return Uniform(rng, 0, 99) < percent;
}
template <typename T, std::size_t N>
const T& OneOf(std::mt19937& rng, const std::array<T, N>& items) {
    return items[static_cast<std::size_t>(Uniform(rng, 0, static_cast<int>(N) - 1))];
}

std::string Spaces(std::mt19937& rng) {
    return Chance(rng, 20) ? std::string(Uniform(rng, 1, 2), ' ') : "";
}

// Leading spaces, then an optional sign and leading zeros.
Amount Decimal(std::mt19937& rng, std::int64_t value) {
    std::string text = Spaces(rng);
    if (value < 0)
        text += '-';
    else if (Chance(rng, 10))
        text += '+';
    if (Chance(rng, 10))
        text += std::string(Uniform(rng, 1, 3), '0');
    text += std::to_string(value < 0 ? -value : value);
    const bool fits = value >= INT_MIN && value <= INT_MAX;
    return {text,
            fits ? std::optional<std::int32_t>(static_cast<std::int32_t>(value)) : std::nullopt};
}

// Any of the hexadecimal prefixes, digits in either case; eight digits at most after zeros.
Amount Hex(std::mt19937& rng, std::uint32_t value) {
    static constexpr std::array<const char*, 5> kPrefixes{"$", "x", "X", "0x", "0X"};
    std::string digits;
    do {
        const unsigned d = value & 15;
        digits.insert(digits.begin(), "0123456789abcdef"[d]);
        if (d >= 10 && Chance(rng, 50))
            digits.front() = static_cast<char>(digits.front() - 'a' + 'A');
        value >>= 4;
    } while (value);
    std::string text = Spaces(rng) + OneOf(rng, kPrefixes);
    if (Chance(rng, 15))
        text += std::string(Uniform(rng, 1, 3), '0');
    return {text + digits, static_cast<std::int32_t>(std::stoul(digits, nullptr, 16))};
}

std::uint32_t Random32(std::mt19937& rng) {
    return static_cast<std::uint32_t>(rng());
}

Amount ValidAmount(std::mt19937& rng) {
    const int kind = Uniform(rng, 0, 99);
    if (kind < 35)
        return Decimal(rng, Uniform(rng, 0, 255));
    if (kind < 45)
        return Decimal(rng, Uniform(rng, 256, 100000));
    if (kind < 48)
        return Decimal(rng, INT_MAX - Uniform(rng, 0, 2));
    if (kind < 60)
        return Decimal(rng, -Uniform(rng, 1, 300));
    if (kind < 63)
        return Decimal(rng, std::int64_t(INT_MIN) + Uniform(rng, 0, 2));
    if (kind < 68)
        return Decimal(rng, -static_cast<std::int64_t>(Random32(rng) >> 1));
    if (kind < 85)
        return Hex(rng, static_cast<std::uint32_t>(Uniform(rng, 0, 0x1FF)));
    if (kind < 90)
        return Hex(rng, 0xFFFFFFFFu - static_cast<std::uint32_t>(Uniform(rng, 0, 255)));
    return Hex(rng, Random32(rng));
}

Amount InvalidAmount(std::mt19937& rng) {
    // The last three: a full-width 7, a half, and a 5 with a no-break space (UTF-8).
    static constexpr std::array<const char*, 19> kOdd{
        "1F", "12a",  "ab",   "1e3",   "1.5",  "0b1", "--1",          "+-1",      "0x-1",     "$-1",
        "$G", "0xZ1", "00x1", "1,000", "x0x1", "- 1", "\xEF\xBC\x97", "\xC2\xBD", "5\xC2\xA0"};
    static constexpr std::array<const char*, 8> kBare{"$", "x", "X", "0x", "0X", "+", "-", " -"};
    static constexpr std::array<char, 7> kTrailing{' ', '.', 'g', '-', '+', '#', 'z'};
    static constexpr std::array<char, 4> kLeading{'#', 'q', '.', '*'};
    std::string text;
    switch (Uniform(rng, 0, 9)) {
    case 0:
        text = std::string(static_cast<std::size_t>(Uniform(rng, 0, 3)), ' ');
        break;
    case 1:
        text = ValidAmount(rng).text + OneOf(rng, kTrailing);
        break;
    case 2:
        text = OneOf(rng, kLeading) + ValidAmount(rng).text;
        break;
    case 3: // a sign belongs to decimals only
        text = std::string(Chance(rng, 50) ? "-" : "+") +
               Hex(rng, static_cast<std::uint32_t>(Uniform(rng, 0, 0xFFFF))).text;
        break;
    case 4:
        text = OneOf(rng, kBare);
        break;
    case 5: // beyond the int32 range
        text = Decimal(rng, Chance(rng, 50) ? std::int64_t(INT_MAX) + 1 + Uniform(rng, 0, 1000000)
                                            : std::int64_t(INT_MIN) - 1 - Uniform(rng, 0, 1000000))
                   .text;
        break;
    case 6: { // nine significant hex digits
        text = Hex(rng, Random32(rng) | 0x10000000u).text + "0123456789abcdef"[Uniform(rng, 0, 15)];
        break;
    }
    case 7:
        text = std::to_string(Uniform(rng, 0, 99)) + " " + std::to_string(Uniform(rng, 0, 9));
        break;
    default:
        text = OneOf(rng, kOdd);
        break;
    }
    return {text, std::nullopt};
}

std::vector<unsigned char> RandomState(std::mt19937& rng) {
    std::size_t size = kStateSize;
    const int kind = Uniform(rng, 0, 99);
    if (kind < 15)
        size = static_cast<std::size_t>(Uniform(rng, 201, 1024));
    else if (kind < 25)
        size = static_cast<std::size_t>(Uniform(rng, 195, 200)); // RockNES fits, NESten does not
    else if (kind < 35)
        size = static_cast<std::size_t>(Uniform(rng, 0, 194));
    std::vector<unsigned char> bytes(size);
    for (auto& b : bytes)
        b = static_cast<unsigned char>(rng());
    for (const ModelLayout* layout : {&kRockNES, &kNESten}) {
        for (std::size_t i = 0; i < 4; ++i) {
            if (layout->codes[i] < size && Chance(rng, 75))
                bytes[layout->codes[i]] = static_cast<unsigned char>(Uniform(rng, 0, 4));
            if (layout->amounts[i] < size && Chance(rng, 20))
                bytes[layout->amounts[i]] = Chance(rng, 50) ? 0 : 255;
        }
    }
    return bytes;
}

struct Weighted {
    Act act;
    int weight;
};

Step RandomStep(std::mt19937& rng, const Model& model, std::size_t files) {
    // Typing is picked from SetAmount below, for texts short enough to type.
    static constexpr std::array<Weighted, 10> kLoaded{{{Act::Load, 16},
                                                       {Act::CancelLoad, 3},
                                                       {Act::Pick, 14},
                                                       {Act::SetAmount, 22},
                                                       {Act::Save, 18},
                                                       {Act::Recharge, 9},
                                                       {Act::ReadOnly, 6},
                                                       {Act::Writable, 3},
                                                       {Act::Write, 7},
                                                       {Act::Delete, 3}}};
    static constexpr std::array<Weighted, 10> kEmpty{{{Act::Load, 60},
                                                      {Act::CancelLoad, 6},
                                                      {Act::Pick, 2},
                                                      {Act::SetAmount, 2},
                                                      {Act::Save, 3},
                                                      {Act::Recharge, 3},
                                                      {Act::ReadOnly, 5},
                                                      {Act::Writable, 2},
                                                      {Act::Write, 10},
                                                      {Act::Delete, 2}}};
    const auto& table = model.current ? kLoaded : kEmpty;
    int total = 0;
    for (const auto& w : table)
        total += w.weight;
    int pick = Uniform(rng, 0, total - 1);
    Step step = Make(table[0].act);
    for (const auto& w : table) {
        if (pick < w.weight) {
            step.act = w.act;
            break;
        }
        pick -= w.weight;
    }
    step.file = static_cast<std::size_t>(Uniform(rng, 0, static_cast<int>(files) - 1));
    step.who = static_cast<std::size_t>(Uniform(rng, 0, 3));
    // Spawning the holder costs a process, so it stays rare.
    const bool hold = Chance(rng, 5);
    switch (step.act) {
    case Act::Write:
        step.bytes = RandomState(rng);
        break;
    case Act::Load:
        if (Chance(rng, 10))
            step.file =
                static_cast<std::size_t>(Uniform(rng, 0, static_cast<int>(kFileNames.size()) - 1));
        step.filter = Uniform(rng, 1, 2);
        if (hold)
            step.held = step.file;
        break;
    case Act::Pick:
        step.weapon = Uniform(rng, 0, 4);
        break;
    case Act::SetAmount:
        step.amount = Chance(rng, 60) ? ValidAmount(rng) : InvalidAmount(rng);
        if (step.amount.text.size() <= 2 && Chance(rng, 50))
            step.act = Act::TypeAmount;
        break;
    case Act::Save:
    case Act::Recharge:
        if (hold && model.current)
            step.held = *model.current;
        break;
    default:
        break;
    }
    return step;
}

std::vector<Step> RandomSequence(std::mt19937& rng) {
    Model model;
    std::vector<Step> steps;
    const std::size_t files = static_cast<std::size_t>(Uniform(rng, 2, int(kSaveStates)));
    for (std::size_t file = 0; file < files; ++file) {
        Step write = Make(Act::Write, file);
        write.bytes = RandomState(rng);
        steps.push_back(write);
    }
    for (Step& step : steps)
        Apply(model, step);
    const int actions = Uniform(rng, 1, kMostActions);
    for (int i = 0; i < actions; ++i) {
        steps.push_back(RandomStep(rng, model, files));
        Apply(model, steps.back());
    }
    return steps;
}

std::optional<std::uint64_t> FromEnvironment(const char* name, std::uint64_t fallback) {
    const char* text = std::getenv(name);
    if (!text || !*text)
        return fallback;
    char* end = nullptr;
    const std::uint64_t value = std::strtoull(text, &end, 0);
    if (*end)
        return std::nullopt;
    return value;
}

// ---- the real editor, step by step ----------------------------------------------------------

struct Disagreement {
    std::size_t after; // how many steps had run when editor and model differed
    std::string what;
};

class ModelTest : public EditorTest {
protected:
    // The fixture's window stays the main form; each run gets a window of its own.
    ModelTest() : main_(std::move(form)) {}
    ~ModelTest() override { form.reset(); }

    // Runs the steps on a fresh window and fresh files; the first disagreement, if any.
    std::optional<Disagreement> Run(const std::vector<Step>& steps) {
        ++runs_;
        const fs::path runDir = dir / ("run" + std::to_string(runs_));
        fs::create_directories(runDir);
        Model model;
        for (std::size_t i = 0; i < kFileNames.size(); ++i)
            model.paths[i] = Utf8(runDir / Widen(kFileNames[i]));
        form = std::make_unique<TfrmTMNT>(app);
        form->Show();
        boxes.clear();
        std::optional<Disagreement> found;
        if (auto what = Compare(model))
            found = Disagreement{0, *what};
        for (std::size_t i = 0; i < steps.size() && !found; ++i) {
            if (steps[i].held && model.files[*steps[i].held].exists)
                ++outcomes_["held"];
            Perform(steps[i], model);
            Apply(model, steps[i]);
            if (!model.outcome.empty())
                ++outcomes_[model.outcome];
            if (auto what = Compare(model))
                found = Disagreement{i + 1, *what};
        }
        form.reset();
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(runDir, ignored))
            fs::permissions(entry.path(), fs::perms::owner_all, ignored);
        fs::remove_all(runDir, ignored);
        return found;
    }

    // Delta debugging, greedy: drop runs of steps, halving their length down to one step, while
    // the sequence still fails; ends when no single step can go.
    std::vector<Step> Shrink(std::vector<Step> steps, Disagreement& failure) {
        steps.resize(failure.after);
        std::size_t chunk = std::max<std::size_t>(1, steps.size() / 2);
        while (shrinkRuns_ < kMostShrinkRuns) {
            bool shorter = false;
            for (std::size_t start = 0; start < steps.size() && shrinkRuns_ < kMostShrinkRuns;) {
                std::vector<Step> candidate = steps;
                const auto from = candidate.begin() + static_cast<std::ptrdiff_t>(start);
                candidate.erase(from, from + static_cast<std::ptrdiff_t>(
                                                 std::min(chunk, steps.size() - start)));
                ++shrinkRuns_;
                if (auto again = Run(candidate)) {
                    failure = *again;
                    candidate.resize(again->after);
                    steps = std::move(candidate);
                    shorter = true;
                } else {
                    start += chunk;
                }
            }
            if (!shorter && chunk == 1)
                break;
            if (!shorter)
                chunk /= 2;
            chunk = std::max<std::size_t>(1, std::min(chunk, steps.size() / 2));
        }
        return steps;
    }

    std::string Report(std::uint64_t seed, std::uint64_t sequence, std::vector<Step> steps,
                       Disagreement failure) {
        const std::size_t original = failure.after;
        steps = Shrink(std::move(steps), failure);
        std::ostringstream out;
        out << "The editor and the model disagree. SHELLFORGE_MODEL_SEED=" << seed << ", sequence "
            << sequence << " (rerun with SHELLFORGE_MODEL_RUNS=" << sequence + 1
            << "). Shrunk from " << original << " to " << steps.size() << " steps:\n";
        for (std::size_t i = 0; i < steps.size(); ++i)
            out << "  " << i + 1 << ". " << Describe(steps[i]) << "\n";
        if (failure.after)
            out << "After step " << failure.after << ": " << failure.what;
        else
            out << "Before any step: " << failure.what;
        return out.str();
    }

    std::map<std::string, int> outcomes_;
    int shrinkRuns_ = 0;

private:
    void Perform(const Step& step, const Model& model) {
        boxes.clear();
        const fs::path path = fs::path(Widen(model.paths[step.file]));
        std::error_code ignored;
        std::optional<OtherProcessHolding> holder;
        if (step.held && fs::exists(Widen(model.paths[*step.held])))
            holder.emplace(model.paths[*step.held]);
        switch (step.act) {
        case Act::Write: {
            fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, ignored);
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(step.bytes.data()),
                      static_cast<std::streamsize>(step.bytes.size()));
            break;
        }
        case Act::Delete:
            fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, ignored);
            fs::remove(path, ignored);
            break;
        case Act::ReadOnly:
            if (fs::exists(path))
                MakeReadOnly(path);
            break;
        case Act::Writable:
            fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, ignored);
            break;
        case Act::Load:
            AcceptOpen(form->cdcLoadRSS, model.paths[step.file], step.filter);
            Click(form->cmdLoad);
            break;
        case Act::CancelLoad:
            CancelOpen(form->cdcLoadRSS);
            Click(form->cmdLoad);
            break;
        case Act::Pick:
            if (Groups()[step.who]->Enabled())
                Pick(*Weapons()[step.who], step.weapon);
            break;
        case Act::SetAmount:
            if (Groups()[step.who]->Enabled())
                Amounts()[step.who]->SetText(Widen(step.amount.text));
            break;
        case Act::TypeAmount:
            if (Groups()[step.who]->Enabled())
                Type(*Amounts()[step.who], Widen(step.amount.text));
            break;
        case Act::Save:
            Click(form->cmdSave);
            break;
        case Act::Recharge:
            Click(*RechargeButtons()[step.who]);
            break;
        case Act::Tamper: {
            auto bytes = Contents(model.paths[step.file]);
            if (!fs::exists(path))
                break;
            if (bytes.empty())
                bytes.push_back(0);
            else
                bytes[0] ^= 0xFF;
            fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, ignored);
            std::ofstream(path, std::ios::binary | std::ios::trunc)
                .write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
            break;
        }
        }
    }

    std::optional<std::string> Compare(const Model& model) const {
        for (std::size_t i = 0; i < kFileNames.size(); ++i) {
            const std::string name = kFileNames[i];
            const ModelFile& expected = model.files[i];
            const fs::path path(Widen(model.paths[i]));
            if (fs::exists(path) != expected.exists)
                return name + (expected.exists ? " is missing on disk" : " exists on disk") +
                       ", the model says otherwise";
            if (!expected.exists)
                continue;
            const auto actual = Contents(model.paths[i]);
            if (actual.size() != expected.bytes.size())
                return name + " has " + std::to_string(actual.size()) + " bytes, the model says " +
                       std::to_string(expected.bytes.size());
            const auto diff = std::mismatch(actual.begin(), actual.end(), expected.bytes.begin());
            if (diff.first != actual.end())
                return name + " byte " + std::to_string(diff.first - actual.begin()) + " is " +
                       std::to_string(*diff.first) + ", the model says " +
                       std::to_string(*diff.second);
        }
        for (std::size_t i = 0; i < 4; ++i) {
            const int weapon = Weapons()[i]->ItemIndex();
            if (weapon != model.window.weapons[i])
                return std::string(kWho[i]) + " weapon shows " + std::to_string(weapon) +
                       ", the model says " + std::to_string(model.window.weapons[i]);
            const std::wstring amount = Amounts()[i]->Text();
            if (amount != model.window.amounts[i])
                return std::string(kWho[i]) + " amount shows '" + Narrow(amount) +
                       "', the model says '" + Narrow(model.window.amounts[i]) + "'";
            if (Groups()[i]->Enabled() != model.window.editable)
                return std::string(kWho[i]) + (model.window.editable ? " cannot" : " can") +
                       " be edited, the model says otherwise";
        }
        if (form->cmdSave.Enabled() != model.window.editable)
            return std::string("Save is ") + (model.window.editable ? "disabled" : "enabled") +
                   ", the model says otherwise";
        const std::string current = model.current ? model.paths[*model.current] : "";
        if (form->CurrentFileName() != current)
            return "the current save state is '" + form->CurrentFileName() + "', the model says '" +
                   current + "'";
        std::vector<Box> shown;
        for (const auto& box : boxes)
            shown.push_back({box.text, (box.flags & MB_ICONMASK) == MB_ICONERROR});
        if (shown != model.boxes) {
            auto list = [](const std::vector<Box>& all) {
                std::string text;
                for (const auto& box : all)
                    text += std::string(box.error ? " [error] '" : " [notice] '") +
                            Narrow(box.text) + "'";
                return text.empty() ? std::string(" none") : text;
            };
            return "boxes shown:" + list(shown) + "; the model says:" + list(model.boxes);
        }
        return std::nullopt;
    }

    std::unique_ptr<TfrmTMNT> main_;
    int runs_ = 0;
};

TEST_F(ModelTest, RandomSessionsNeverDamageAFileAndShowWhatTheModelSays) {
    const auto seed = FromEnvironment("SHELLFORGE_MODEL_SEED", kDefaultSeed);
    const auto runs = FromEnvironment("SHELLFORGE_MODEL_RUNS", kDefaultRuns);
    ASSERT_TRUE(seed && runs) << "SHELLFORGE_MODEL_SEED and SHELLFORGE_MODEL_RUNS take a number";
    std::size_t steps = 0;
    std::uint64_t sequences = 0;
    for (std::uint64_t sequence = 0; sequence < *runs; ++sequence) {
        ++sequences;
        std::seed_seq seeds{static_cast<std::uint32_t>(*seed),
                            static_cast<std::uint32_t>(*seed >> 32),
                            static_cast<std::uint32_t>(sequence)};
        std::mt19937 rng(seeds);
        const auto sequenceSteps = RandomSequence(rng);
        steps += sequenceSteps.size();
        if (auto failure = Run(sequenceSteps)) {
            // Said at once, in case shrinking outlasts the time the run is given.
            std::cout << "[ model    ] SHELLFORGE_MODEL_SEED=" << *seed << ", sequence " << sequence
                      << " fails after step " << failure->after << " of " << sequenceSteps.size()
                      << ": " << failure->what << "; shrinking" << std::endl;
            ADD_FAILURE() << Report(*seed, sequence, sequenceSteps, *failure);
            break;
        }
    }
    std::cout << "[ model    ] seed " << *seed << ": " << sequences << " sequences, " << steps
              << " steps;";
    for (const auto& [outcome, count] : outcomes_)
        std::cout << " " << outcome << " " << count << ",";
    std::cout << "\n";
    // A generator that stopped reaching these would make the test pass without testing much.
    if (*runs >= kDefaultRuns && !HasFailure()) {
        for (const char* outcome :
             {"load shown", "load refused", "save written", "save refused: entry",
              "save refused: file", "save refused: read-only", "recharge done", "recharge refused",
              "held"})
            EXPECT_GT(outcomes_[outcome], 0) << outcome;
    }
}

// The harness itself: a change the model is not told about must be found, and shrunk to the
// write that made the file and the change.
TEST_F(ModelTest, FindsAChangeBehindItsBackAndShrinksToTheStepsThatMatter) {
    std::mt19937 rng(7);
    std::vector<Step> steps;
    do
        steps = RandomSequence(rng);
    while (steps.size() < 8 || steps.size() > 12);
    // Make sure the file is there and has a byte to flip.
    Step write = Make(Act::Write);
    write.bytes = std::vector<unsigned char>(300, 1);
    steps.push_back(write);
    steps.push_back(Make(Act::Tamper));
    auto failure = Run(steps);
    ASSERT_TRUE(failure);
    const auto shrunk = Shrink(steps, *failure);
    ASSERT_EQ(shrunk.size(), 2u) << Report(0, 0, steps, *Run(steps));
    EXPECT_EQ(shrunk[0].act, Act::Write);
    EXPECT_EQ(shrunk[0].file, 0u);
    EXPECT_EQ(shrunk[1].act, Act::Tamper);
    EXPECT_NE(failure->what.find("a.rs0 "), std::string::npos) << failure->what;
}

} // namespace
} // namespace shellforge::test
