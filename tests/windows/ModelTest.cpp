// Random sessions against the real editor window, each step checked against a model of every
// file's bytes and of what the window shows. The model is written from the editor's documented
// behaviour alone: its own offsets, and amount texts whose meaning is known by construction.
// The chunked formats (FCEUX, Nestopia, RetroArch, Mednafen, Mesen) are read by the model's own
// walks of their documented layouts (ModelFormats.cpp), and the states the emulator writes say
// where they put the RAM, which the walk must find there. SHELLFORGE_MODEL_SEED and
// SHELLFORGE_MODEL_RUNS pick the sequences. scripts/lib/wine-run ends a run after 120 s, so for
// thousands of sequences run model_tests.exe under wine directly.
#include "EditorFixture.h"
#include "ModelFormats.h"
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
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace shellforge::test {
namespace {

using namespace model;

constexpr std::uint64_t kDefaultSeed = 42;
constexpr std::uint64_t kDefaultRuns = 40;
constexpr int kMostActions = 25;
// Bounds the shrinking of a pathological case within the run's time; a usual one takes a few
// dozen runs.
constexpr int kMostShrinkRuns = 150;

// Save states with the names their emulators give them, four with a space and a non-ASCII
// letter, and a name that is never written. UTF-8, as the editor keeps file names. Each
// sequence uses a few of them.
struct FileName {
    const char* name;
    int filter; // the open dialog's entry that goes with it
};
constexpr std::array<FileName, 10> kFileNames{{{"a.rs0", 1},
                                               {"b.fc0", 3},
                                               {"c \xC3\xBC.ss1", 2},
                                               {"d \xC3\xBC.fcs", 3},
                                               {"e.nst", 4},
                                               {"f \xC3\xBC.state1", 5},
                                               {"g.mc0", 6},
                                               {"h.mst", 7},
                                               {"i \xC3\xBC.mss", 7},
                                               {"gone.ss0", 2}}};
constexpr std::size_t kFiles = kFileNames.size();
constexpr std::size_t kSaveStates = kFiles - 1;

constexpr std::array<const char*, 4> kWho{"Leo", "Raph", "Mike", "Don"};
constexpr std::array<const wchar_t*, 4> kNotices{
    L"Leonardos health has been restored!", L"Raphaels health has been restored!",
    L"Michaelangelos health has been restored!", L"Donatellos health has been restored!"};
constexpr std::array<const char*, 5> kWeaponNames{"None", "Shuriken", "3-Way Shuriken", "Boomerang",
                                                  "Kai"};

// The model's own offsets, so that a wrong table in the editor shows up here.
constexpr ModelLayout kRockNES{
    "RockNES", {138, 139, 140, 141}, {142, 143, 144, 145}, {191, 192, 193, 194}};
constexpr ModelLayout kNESten{
    "NESten", {144, 145, 146, 147}, {148, 149, 150, 151}, {197, 198, 199, 200}};
// The open dialog's entries 1 and 2 are RockNES and NESten, the rest kModelFormats.
const ModelLayout& LayoutFor(int filter) {
    return filter == 1 ? kRockNES : kNESten;
}
const char* FilterName(int filter) {
    const ModelFormat* format = ModelFormatAt(filter);
    return format ? format->name : LayoutFor(filter).name;
}

// An amount text and what it means; nothing when it is not an integer.
struct Amount {
    std::string text;
    std::optional<std::int32_t> value;
};

enum class Act {
    Write,      // another program (the emulator) writes a whole save state
    WriteState, // ... a state of one of the chunked formats, maybe damaged, its RAM anywhere
    Delete,     // ... or deletes it
    ReadOnly,   // the file loses its write permission
    Writable,   // ... and gets it back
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
    const ModelFormat* format = nullptr; // of the state written
    std::string made;                    // how it was put together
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
    const std::string file = kFileNames[step.file].name;
    std::string held;
    if (step.held)
        held = std::string(" while another process holds ") + kFileNames[*step.held].name;
    switch (step.act) {
    case Act::Write:
        return "Emulator writes " + file + " (" + std::to_string(step.bytes.size()) + " bytes; " +
               FieldsText(step.bytes, kRockNES) + "; " + FieldsText(step.bytes, kNESten) + ")";
    case Act::WriteState: {
        const View view = step.format->read(step.bytes);
        return "Emulator writes " + file + " (" + std::to_string(step.bytes.size()) + " bytes, " +
               step.made + "; " +
               (view.problem
                    ? "not usable: " + *view.problem
                    : FieldsText(Bytes(view.data.begin() + static_cast<std::ptrdiff_t>(view.ramAt),
                                       view.data.end()),
                                 kGameRamMap)) +
               ")";
    }
    case Act::Delete:
        return "Emulator deletes " + file;
    case Act::ReadOnly:
        return "Make " + file + " read-only";
    case Act::Writable:
        return "Make " + file + " writable";
    case Act::Load:
        return std::string("Load ") + FilterName(step.filter) + " " + file + held;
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

// A packed state the editor rewrote: its packing need not be ours, so the file is compared
// with what it must unpack to and the bytes around the packed part, and then taken as it is.
struct Rewritten {
    const ModelFormat* format;
    View view;
};

struct ModelFile {
    bool exists = false;
    bool readOnly = false;
    std::vector<unsigned char> bytes;
    std::optional<Rewritten> rewritten;
};

struct Box {
    std::wstring text;
    bool error;
    bool operator==(const Box&) const = default;
};

struct Model {
    std::array<std::string, kFiles> paths; // as the open dialog hands them over
    std::array<ModelFile, kFiles> files;
    Shown window{{-1, -1, -1, -1}, {}, false};
    // What each amount text means.
    std::array<std::optional<std::int32_t>, 4> meanings;
    std::optional<std::size_t> current;
    int filter = 0;
    // Where a chunked state had its RAM when the window last read it.
    std::optional<std::size_t> shownRamAt;
    // What the last step showed, and names for what it did, for the coverage figures.
    std::vector<Box> boxes;
    std::vector<std::string> outcomes;
};

std::wstring CannotOpen(const std::string& path) {
    return L"Cannot open file " + Widen(path) + L".";
}

// A refusal names the other types whose format reads the file, in the dialog's order.
std::wstring OpenAs(const Bytes& file, const ModelFormat* picked) {
    std::vector<std::wstring> others;
    for (const ModelFormat& other : kModelFormats)
        if (&other != picked && !other.read(file).problem)
            others.push_back(Widen(other.name) + L" Save State");
    std::wstring text;
    for (std::size_t i = 0; i < others.size(); ++i)
        text += (i == 0 ? L". Open it as " : i + 1 == others.size() ? L" or " : L", ") + others[i];
    return text;
}

std::wstring TooShort(const std::string& path, std::size_t offset, const Bytes& file) {
    return L"The file " + Widen(path) + L" is too short: it has no byte at offset " +
           std::to_wstring(offset) + OpenAs(file, nullptr) + L".";
}

// The error box ends a text with a full stop unless it ends in one, or in a quote or bracket.
std::wstring NotUsable(const std::string& path, const ModelFormat& format,
                       const std::string& problem, const Bytes& file) {
    std::wstring text = L"The file " + Widen(path) + L" is not a usable " + Widen(format.name) +
                        L" save state: " + Widen(problem) + OpenAs(file, &format);
    if (text.back() > L'.')
        text += L'.';
    return text;
}

bool HeldBy(const Step& step, std::size_t file) {
    return step.held && *step.held == file;
}

// Where a command finds the fields: a layout's offsets plus a base, in the file or, for a
// chunked format, in what its reader makes of the file; or the error the command ends in.
struct Found {
    std::optional<std::wstring> failure;
    std::string outcome; // what kind of failure, or of state, for the coverage figures
    const ModelLayout* layout = nullptr;
    std::size_t base = 0;
    const ModelFormat* format = nullptr;
    std::optional<View> view;
};

// A command opens the file (for writing, a read-only one is refused), then checks the fields
// it needs: the codes and amounts in that order, or one character's health.
Found Find(const Model& model, std::size_t file, int filter, bool held, bool writing,
           std::optional<std::size_t> healthOf = std::nullopt) {
    const ModelFile& f = model.files[file];
    const std::string& path = model.paths[file];
    Found found;
    if (!f.exists || held || (writing && f.readOnly)) {
        found.failure = CannotOpen(path);
        found.outcome = f.exists && !held ? "refused: read-only" : "refused: file";
        return found;
    }
    found.format = ModelFormatAt(filter);
    if (!found.format) {
        found.layout = &LayoutFor(filter);
        std::vector<std::size_t> checked;
        if (healthOf)
            checked.push_back(found.layout->health[*healthOf]);
        else
            for (const auto* offsets : {&found.layout->codes, &found.layout->amounts})
                checked.insert(checked.end(), offsets->begin(), offsets->end());
        for (std::size_t offset : checked)
            if (offset >= f.bytes.size()) {
                found.failure = TooShort(path, offset, f.bytes);
                found.outcome = "refused: too short";
                return found;
            }
        // A layout would find the fields in any file long enough, one of another kind too.
        if (const std::wstring openAs = OpenAs(f.bytes, nullptr); !openAs.empty()) {
            found.failure = L"The file " + Widen(path) + L" is not a usable " +
                            Widen(found.layout->name) +
                            L" save state: it is a save state of another kind" + openAs + L".";
            found.outcome = "refused: another kind";
        }
        return found;
    }
    // While the steps are made, a rewrite is known only as the model's view of it.
    View view = f.rewritten && f.rewritten->format == found.format ? f.rewritten->view
                                                                   : found.format->read(f.bytes);
    if (view.problem) {
        found.failure = NotUsable(path, *found.format, *view.problem, f.bytes);
        found.outcome = "refused: unusable";
        return found;
    }
    found.layout = &kGameRamMap;
    found.base = view.ramAt;
    found.outcome = view.packed ? "packed" : "raw";
    found.view = std::move(view);
    return found;
}

std::string OutcomeName(int filter, const std::string& command, const std::string& what) {
    const ModelFormat* format = ModelFormatAt(filter);
    return (format ? std::string(format->key) + " " : "") + command +
           (what.empty() ? "" : " " + what);
}

Bytes& Target(Model& model, std::size_t file, Found& found) {
    return found.view ? found.view->data : model.files[file].bytes;
}

// A packed state's edit is a whole-file rewrite; any other is the file's own bytes.
void Written(Model& model, std::size_t file, const Found& found) {
    ModelFile& f = model.files[file];
    if (!found.view)
        return;
    if (found.view->packed)
        f.rewritten = Rewritten{found.format, *found.view};
    else
        f.bytes = found.view->data;
}

void Show(Model& model, std::size_t file, int filter, Found& found) {
    const ModelLayout& layout = *found.layout;
    const Bytes& bytes = Target(model, file, found);
    for (std::size_t i = 0; i < 4; ++i) {
        const int code = bytes[found.base + layout.codes[i]];
        model.window.weapons[i] = code < 5 ? code : -1;
        model.window.amounts[i] = std::to_wstring(bytes[found.base + layout.amounts[i]]);
        model.meanings[i] = bytes[found.base + layout.amounts[i]];
    }
    model.window.editable = true;
    model.current = file;
    model.filter = filter;
    model.shownRamAt.reset();
    if (found.view)
        model.shownRamAt = found.view->ramAt;
}

void Fail(Model& model, std::wstring text, std::string outcome) {
    model.boxes.push_back({std::move(text), true});
    model.outcomes.push_back(std::move(outcome));
}

// A command on a chunked state whose RAM is elsewhere than where the window read it.
void NoteMoved(Model& model, const Found& found) {
    if (found.view && model.shownRamAt && found.view->ramAt != *model.shownRamAt)
        model.outcomes.push_back(std::string(found.format->key) + " ram moved");
}

void ModelLoad(Model& model, const Step& step) {
    Found found = Find(model, step.file, step.filter, HeldBy(step, step.file), false);
    if (found.failure)
        return Fail(model, *found.failure, OutcomeName(step.filter, "load", found.outcome));
    Show(model, step.file, step.filter, found);
    model.outcomes.push_back(OutcomeName(step.filter, "load shown", found.outcome));
}

void ModelSave(Model& model, const Step& step) {
    if (!model.current)
        return;
    for (std::size_t i = 0; i < 4; ++i)
        if (!model.meanings[i])
            return Fail(model, L"'" + model.window.amounts[i] + L"' is not a valid integer value.",
                        "save refused: entry");
    const std::size_t file = *model.current;
    Found found = Find(model, file, model.filter, HeldBy(step, file), true);
    if (found.failure)
        return Fail(model, *found.failure, OutcomeName(model.filter, "save", found.outcome));
    NoteMoved(model, found);
    const ModelLayout& layout = *found.layout;
    Bytes& bytes = Target(model, file, found);
    bool writes = false;
    for (std::size_t i = 0; i < 4; ++i) {
        if (model.window.weapons[i] >= 0) {
            bytes[found.base + layout.codes[i]] =
                static_cast<unsigned char>(model.window.weapons[i]);
            writes = true;
        }
        if (*model.meanings[i] <= 255) {
            bytes[found.base + layout.amounts[i]] =
                static_cast<unsigned char>(*model.meanings[i] & 0xFF);
            writes = true;
        }
    }
    Written(model, file, found);
    Show(model, file, model.filter, found);
    model.outcomes.push_back(
        writes ? OutcomeName(model.filter, "save written", found.format ? found.outcome : "")
               : "save with nothing to write");
}

void ModelRecharge(Model& model, const Step& step) {
    if (!model.current)
        return;
    const std::size_t file = *model.current;
    Found found = Find(model, file, model.filter, HeldBy(step, file), true, step.who);
    if (found.failure)
        return Fail(model, *found.failure, OutcomeName(model.filter, "recharge", found.outcome));
    NoteMoved(model, found);
    Target(model, file, found)[found.base + found.layout->health[step.who]] = 128;
    Written(model, file, found);
    model.boxes.push_back({kNotices[step.who], false});
    model.outcomes.push_back(
        OutcomeName(model.filter, "recharge done", found.format ? found.outcome : ""));
}

void Apply(Model& model, const Step& step) {
    model.boxes.clear();
    model.outcomes.clear();
    ModelFile& f = model.files[step.file];
    switch (step.act) {
    case Act::Write:
    case Act::WriteState:
        f = {true, false, step.bytes, std::nullopt};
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
    // Not an FCEUX state by chance.
    if (size >= 3 && bytes[0] == 'F' && bytes[1] == 'C' && bytes[2] == 'S')
        bytes[0] = 0;
    return bytes;
}

// The emulator's new state of a format; the model's reader must make of it what it was made to be.
Step WithState(std::mt19937& rng, Step step, const ModelFormat& format) {
    const Built built = format.write(rng);
    if (const auto wrong = ReaderDisagrees(format, built))
        ADD_FAILURE() << "The model's reader of " << format.name << " states is wrong for one made "
                      << built.made << ": " << *wrong;
    step.act = Act::WriteState;
    step.format = &format;
    step.bytes = built.bytes;
    step.made = built.made;
    return step;
}

const ModelFormat& AnyFormat(std::mt19937& rng) {
    return OneOf(rng, kModelFormats);
}

struct Weighted {
    Act act;
    int weight;
};

// files: the save states this sequence uses.
Step RandomStep(std::mt19937& rng, const Model& model, const std::vector<std::size_t>& files) {
    // Typing is picked from SetAmount below, for texts short enough to type.
    static constexpr std::array<Weighted, 11> kLoaded{{{Act::Load, 16},
                                                       {Act::CancelLoad, 3},
                                                       {Act::Pick, 14},
                                                       {Act::SetAmount, 22},
                                                       {Act::Save, 18},
                                                       {Act::Recharge, 9},
                                                       {Act::ReadOnly, 6},
                                                       {Act::Writable, 3},
                                                       {Act::Write, 4},
                                                       {Act::WriteState, 8},
                                                       {Act::Delete, 3}}};
    static constexpr std::array<Weighted, 11> kEmpty{{{Act::Load, 60},
                                                      {Act::CancelLoad, 6},
                                                      {Act::Pick, 2},
                                                      {Act::SetAmount, 2},
                                                      {Act::Save, 3},
                                                      {Act::Recharge, 3},
                                                      {Act::ReadOnly, 5},
                                                      {Act::Writable, 2},
                                                      {Act::Write, 6},
                                                      {Act::WriteState, 6},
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
    auto anyOf = [&rng](const std::vector<std::size_t>& list) {
        return list[static_cast<std::size_t>(Uniform(rng, 0, static_cast<int>(list.size()) - 1))];
    };
    step.file = anyOf(files);
    step.who = static_cast<std::size_t>(Uniform(rng, 0, 3));
    // Spawning the holder costs a process, so it stays rare.
    const bool hold = Chance(rng, 5);
    switch (step.act) {
    case Act::Write:
        step.bytes = RandomState(rng);
        break;
    case Act::WriteState: {
        // The emulator saves its states under their own names, mostly, and often over the one
        // the window shows, which is where a moved RAM matters.
        const ModelFormat* shown = ModelFormatAt(model.filter);
        if (model.current && shown && Chance(rng, 50)) {
            step.file = *model.current;
            step = WithState(rng, step, Chance(rng, 90) ? *shown : AnyFormat(rng));
            break;
        }
        const ModelFormat& format = AnyFormat(rng);
        std::vector<std::size_t> named;
        for (std::size_t file : files)
            if (kFileNames[file].filter == format.filter)
                named.push_back(file);
        if (!named.empty() && Chance(rng, 70))
            step.file = anyOf(named);
        step = WithState(rng, step, format);
        break;
    }
    case Act::Load:
        if (Chance(rng, 10))
            step.file = static_cast<std::size_t>(Uniform(rng, 0, static_cast<int>(kFiles) - 1));
        // The type that goes with the name, mostly; either layout for RockNES's and NESten's.
        step.filter = Chance(rng, 15) ? Uniform(rng, 1, kModelFormats.back().filter)
                      : ModelFormatAt(kFileNames[step.file].filter) ? kFileNames[step.file].filter
                                                                    : Uniform(rng, 1, 2);
        if (hold)
            step.held = step.file;
        break;
    case Act::ReadOnly:
        // Mostly the file the window shows, where it refuses a command.
        if (model.current && Chance(rng, 50))
            step.file = *model.current;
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
    std::vector<std::size_t> files(kSaveStates);
    for (std::size_t file = 0; file < kSaveStates; ++file)
        files[file] = file;
    std::shuffle(files.begin(), files.end(), rng);
    files.resize(static_cast<std::size_t>(Uniform(rng, 2, 4)));
    std::sort(files.begin(), files.end());
    for (std::size_t file : files) {
        // Mostly a state of the format its name says.
        const ModelFormat* named = ModelFormatAt(kFileNames[file].filter);
        Step write = Make(Act::Write, file);
        if (named && Chance(rng, 85))
            write = WithState(rng, write, *named);
        else if (!named && Chance(rng, 15))
            write = WithState(rng, write, AnyFormat(rng));
        else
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
        for (std::size_t i = 0; i < kFiles; ++i)
            model.paths[i] = Utf8(runDir / Widen(kFileNames[i].name));
        form = std::make_unique<TfrmTMNT>(app);
        form->Show();
        boxes.clear();
        std::optional<Disagreement> found;
        if (auto what = Compare(model, runDir))
            found = Disagreement{0, *what};
        for (std::size_t i = 0; i < steps.size() && !found; ++i) {
            if (steps[i].held && model.files[*steps[i].held].exists)
                ++outcomes_["held"];
            Perform(steps[i], model);
            Apply(model, steps[i]);
            for (const std::string& outcome : model.outcomes)
                ++outcomes_[outcome];
            if (auto what = Compare(model, runDir))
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
        case Act::Write:
        case Act::WriteState: {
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

    // The first byte where two byte strings differ, said for the report.
    static std::string FirstDifference(const std::string& what, const Bytes& is,
                                       const Bytes& should) {
        const auto diff = std::mismatch(is.begin(), is.end(), should.begin(), should.end());
        return what + " byte " + N(std::size_t(diff.first - is.begin())) + " is " +
               (diff.first == is.end() ? "missing" : N(*diff.first)) + ", the model says " +
               (diff.second == should.end() ? "none" : N(*diff.second));
    }

    // A rewritten packed state: read by the model's reader, it must unpack to the model's data,
    // keep the bytes around its packed part, and be packed as a rewrite packs it.
    static std::optional<std::string> CompareRewritten(const Bytes& actual,
                                                       const Rewritten& expected) {
        const View is = expected.format->read(actual);
        if (is.problem)
            return "is not a usable " + std::string(expected.format->name) +
                   " state: " + *is.problem;
        if (!is.packed)
            return std::string("is no longer packed");
        if (is.unlike)
            return *is.unlike;
        if (is.data != expected.view.data)
            return FirstDifference("unpacked", is.data, expected.view.data);
        if (is.around != expected.view.around)
            return FirstDifference("outside its packed part,", is.around, expected.view.around);
        return std::nullopt;
    }

    // Each file as the model says, and no other file beside them. A rewritten packed state that
    // passes is taken as it is, so that later steps know its bytes.
    std::optional<std::string> Compare(Model& model, const fs::path& runDir) const {
        std::set<fs::path> expectedNames, names;
        for (std::size_t i = 0; i < kFiles; ++i)
            if (model.files[i].exists)
                expectedNames.insert(fs::path(Widen(kFileNames[i].name)));
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(runDir, ignored))
            names.insert(entry.path().filename());
        for (const fs::path& name : names)
            if (!expectedNames.count(name))
                return "the folder holds " + Utf8(name) + ", which the model does not know";
        for (std::size_t i = 0; i < kFiles; ++i) {
            const std::string name = kFileNames[i].name;
            ModelFile& expected = model.files[i];
            const fs::path path(Widen(model.paths[i]));
            if (fs::exists(path) != expected.exists)
                return name + (expected.exists ? " is missing on disk" : " exists on disk") +
                       ", the model says otherwise";
            if (!expected.exists)
                continue;
            const auto actual = Contents(model.paths[i]);
            if (expected.rewritten) {
                if (auto wrong = CompareRewritten(actual, *expected.rewritten))
                    return name + " " + *wrong;
                expected.bytes = actual;
                expected.rewritten.reset();
                continue;
            }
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
        // A long run says how far it got, in case it is stopped.
        if (*runs > kDefaultRuns && sequences % 250 == 0)
            std::cout << "[ model    ] " << sequences << " sequences passed" << std::endl;
    }
    std::cout << "[ model    ] seed " << *seed << ": " << sequences << " sequences, " << steps
              << " steps;";
    for (const auto& [outcome, count] : outcomes_)
        std::cout << " " << outcome << " " << count << ",";
    std::cout << "\n";
    // A generator that stopped reaching these would make the test pass without testing much.
    if (*runs >= kDefaultRuns && !HasFailure()) {
        // Each line is reached when any of its outcomes is.
        std::vector<std::vector<std::string>> wanted{
            {"load shown"},
            {"load refused: file"},
            {"load refused: too short"},
            {"save written"},
            {"save refused: entry"},
            {"save refused: file", "save refused: too short"},
            {"save refused: read-only"},
            {"recharge done"},
            {"recharge refused: file", "recharge refused: read-only"},
            {"held"}};
        // A RAM that moved under the window, in any format.
        std::vector<std::string> moved;
        for (const ModelFormat& format : kModelFormats) {
            const std::string key = std::string(format.key) + " ";
            for (const char* outcome :
                 {"load shown raw", "load shown packed", "load refused: unusable"})
                wanted.push_back({key + outcome});
            // An edit of each kind: in place, and a whole-file rewrite.
            for (const char* kind : {"raw", "packed"})
                wanted.push_back({key + "save written " + kind, key + "recharge done " + kind});
            for (const char* refused : {"save refused: file", "save refused: unusable"})
                wanted[5].push_back(key + refused);
            wanted[6].push_back(key + "save refused: read-only");
            moved.push_back(key + "ram moved");
        }
        wanted.push_back(moved);
        for (const auto& any : wanted) {
            int count = 0;
            for (const std::string& outcome : any)
                count += outcomes_[outcome];
            EXPECT_GT(count, 0) << any.front();
        }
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
