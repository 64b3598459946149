// Random sessions against the real editor window, each step checked against a model of every
// file's bytes and of what the window shows. The model is written from the editor's documented
// behaviour alone: its own offsets, and amount texts whose meaning is known by construction.
// FCEUX states are read by the model's own walk of their documented layout, and those it
// writes say where they put the RAM, which the walk must find there.
// SHELLFORGE_MODEL_SEED and SHELLFORGE_MODEL_RUNS pick the sequences. scripts/wine-run ends a
// run after 120 s, so for thousands of sequences run model_tests.exe under wine directly.
#include "EditorFixture.h"
#include "FCEUXFiles.h"
#include "TestPlatform.h"

#include "base/Utf8.h"

#include <windows.h>
#include <zlib.h>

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

constexpr std::uint64_t kDefaultSeed = 20261215;
constexpr std::uint64_t kDefaultRuns = 40;
constexpr int kMostActions = 25;
// Bounds the shrinking of a pathological case within the run's time; a usual one takes a few
// dozen runs.
constexpr int kMostShrinkRuns = 150;

// Four save states, two of them FCEUX's, two with a space and a non-ASCII letter, and a name
// that is never written. UTF-8, as the editor keeps file names.
constexpr std::array<const char*, 5> kFileNames{"a.rs0", "b.fc0", "c \xC3\xBC.ss1",
                                                "d \xC3\xBC.fcs", "gone.ss0"};
constexpr std::size_t kFiles = kFileNames.size();
constexpr std::size_t kSaveStates = 4;
bool FceuxName(std::size_t file) {
    return file == 1 || file == 3;
}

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
// The open dialog's file-type entry: 1 is RockNES, 2 is NESten, 3 is FCEUX.
constexpr int kFceuxFilter = 3;
const ModelLayout& LayoutFor(int filter) {
    return filter == 1 ? kRockNES : kNESten;
}
const char* FilterName(int filter) {
    return filter == kFceuxFilter ? "FCEUX" : LayoutFor(filter).name;
}

// The same fields as RAM addresses, for FCEUX, whose state holds the whole RAM.
constexpr ModelLayout kGameRamMap{
    "RAM", {0x73, 0x74, 0x75, 0x76}, {0x77, 0x78, 0x79, 0x7A}, {0xA8, 0xA9, 0xAA, 0xAB}};

// ---- FCEUX states, as their layout is documented -------------------------------------------

constexpr std::size_t kFceuxHeaderSize = 16;
constexpr std::size_t kFceuxRamSize = 0x800;
constexpr std::uint32_t kUncompressed = 0xFFFFFFFF;
constexpr std::uint32_t kMostBody = 32u << 20;

std::uint32_t Le32At(const Bytes& bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 |
           std::uint32_t{bytes[at + 2]} << 16 | std::uint32_t{bytes[at + 3]} << 24;
}
void PutLe32At(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// What a file is as an FCEUX state: why it is not one, or its parts.
struct FceuxView {
    std::optional<std::string> problem;
    bool compressed = false;
    Bytes body;
    std::size_t ramAt = 0;      // in the body
    std::size_t packedSize = 0; // as the header states it
    std::size_t streamSize = 0; // what the zlib stream really takes
    Bytes trailing;             // after the body or the stream, ignored by FCEUX
};

std::string N(std::size_t n) {
    return std::to_string(n);
}

// The walk of header, body, sections and the CPU section's chunks.
FceuxView ReadFceux(const Bytes& file) {
    FceuxView view;
    auto bad = [&view](std::string problem) {
        view.problem = std::move(problem);
        return view;
    };
    if (file.size() < 4 || file[0] != 'F' || file[1] != 'C' || file[2] != 'S')
        return bad("it does not begin with FCSX");
    if (file[3] != 'X')
        return bad("it is in the old format of FCE Ultra; load it in FCEUX and save it again");
    if (file.size() < kFceuxHeaderSize)
        return bad("it ends inside its 16-byte header");
    const std::uint32_t bodySize = Le32At(file, 4);
    const std::uint32_t packed = Le32At(file, 12);
    if (bodySize > kMostBody)
        return bad("its header states " + N(bodySize) +
                   " bytes of data, more than any save state holds");
    const std::size_t rest = file.size() - kFceuxHeaderSize;
    view.compressed = packed != kUncompressed;
    std::size_t used = bodySize;
    if (view.compressed) {
        if (packed > rest)
            return bad("it is cut short: its header states " + N(packed) +
                       " bytes of compressed data, and " + N(rest) + " follow");
        // One byte more than stated shows a body that is too long.
        Bytes out(std::size_t{bodySize} + 1);
        z_stream stream{};
        if (inflateInit(&stream) != Z_OK)
            throw std::bad_alloc();
        stream.next_in = const_cast<Bytef*>(file.data() + kFceuxHeaderSize);
        stream.avail_in = packed;
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        const int result = inflate(&stream, Z_FINISH);
        const std::size_t produced = stream.total_out;
        used = stream.total_in;
        const std::string message =
            stream.msg ? stream.msg : "zlib error " + std::to_string(result);
        inflateEnd(&stream);
        if (produced > bodySize)
            return bad("its compressed data unpacks to more than the " + N(bodySize) +
                       " bytes its header states");
        if (result == Z_BUF_ERROR)
            return bad("its compressed data is cut short");
        if (result != Z_STREAM_END)
            return bad("its compressed data is damaged: " + message);
        if (produced != bodySize)
            return bad("its compressed data unpacks to " + N(produced) + " bytes, not the " +
                       N(bodySize) + " its header states");
        out.resize(bodySize);
        view.body = std::move(out);
        view.packedSize = packed;
        view.streamSize = used;
    } else {
        if (bodySize > rest)
            return bad("it is cut short: its header states " + N(bodySize) +
                       " bytes of data, and " + N(rest) + " follow");
        view.body.assign(file.begin() + kFceuxHeaderSize,
                         file.begin() + static_cast<std::ptrdiff_t>(kFceuxHeaderSize + bodySize));
    }
    view.trailing.assign(file.begin() + static_cast<std::ptrdiff_t>(kFceuxHeaderSize + used),
                         file.end());
    const Bytes& body = view.body;
    std::optional<std::size_t> ram;
    for (std::size_t at = 0; at < body.size();) {
        if (body.size() - at < 5)
            return bad("its data ends inside a section header");
        const unsigned type = body[at];
        const std::size_t size = Le32At(body, at + 1);
        at += 5;
        if (size > body.size() - at)
            return bad("its section of type " + N(type) + " runs past the end of the data");
        const std::size_t end = at + size;
        while (type == 1 && at < end) {
            if (end - at < 8)
                return bad("its CPU section ends inside a chunk header");
            std::string name;
            for (std::size_t i = 0; i < 4 && body[at + i]; ++i)
                name += body[at + i] >= 0x20 && body[at + i] < 0x7F ? char(body[at + i]) : '?';
            const bool isRam =
                std::equal(body.begin() + static_cast<std::ptrdiff_t>(at),
                           body.begin() + static_cast<std::ptrdiff_t>(at + 4), "RAM\0");
            const std::size_t chunkSize = Le32At(body, at + 4);
            at += 8;
            if (chunkSize > end - at)
                return bad("its chunk \"" + name + "\" runs past the end of the CPU section");
            if (isRam) {
                if (ram)
                    return bad("it holds more than one RAM chunk");
                if (chunkSize != kFceuxRamSize)
                    return bad("its RAM chunk holds " + N(chunkSize) + " bytes instead of 2048");
                ram = at;
            }
            at += chunkSize;
        }
        at = end;
    }
    if (!ram)
        return bad("it holds no RAM chunk");
    view.ramAt = *ram;
    return view;
}

Bytes Packed(const Bytes& body, int level) {
    uLongf size = compressBound(static_cast<uLong>(body.size()));
    Bytes packed(size);
    if (compress2(packed.data(), &size, body.data(), static_cast<uLong>(body.size()), level) !=
        Z_OK)
        throw std::runtime_error("compress2 failed");
    packed.resize(size);
    return packed;
}

// The file as a whole-file rewrite gives it: the header with the new stream's size, the body
// packed again, and everything after the old stream as it was.
Bytes Repacked(const Bytes& file, const FceuxView& view) {
    const Bytes packed = Packed(view.body, Z_DEFAULT_COMPRESSION);
    Bytes again(file.begin(), file.begin() + kFceuxHeaderSize);
    PutLe32At(again, 12, static_cast<std::uint32_t>(packed.size()));
    again.insert(again.end(), packed.begin(), packed.end());
    again.insert(again.end(), view.trailing.begin(), view.trailing.end());
    return again;
}

// An amount text and what it means; nothing when it is not an integer.
struct Amount {
    std::string text;
    std::optional<std::int32_t> value;
};

enum class Act {
    Write,      // another program (the emulator) writes a whole save state
    WriteFceux, // ... an FCEUX state, maybe damaged, maybe with its RAM elsewhere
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
    std::string made; // how an FCEUX state was put together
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
    case Act::WriteFceux: {
        const FceuxView view = ReadFceux(step.bytes);
        return "Emulator writes " + file + " (FCEUX, " + std::to_string(step.bytes.size()) +
               " bytes, " + step.made + "; " +
               (view.problem
                    ? "not usable: " + *view.problem
                    : FieldsText(Bytes(view.body.begin() + static_cast<std::ptrdiff_t>(view.ramAt),
                                       view.body.end()),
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

struct ModelFile {
    bool exists = false;
    bool readOnly = false;
    std::vector<unsigned char> bytes;
    // The editor packed an FCEUX body again: its stream need not be ours, so the file is
    // compared part by part, and then taken as it is.
    bool repacked = false;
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
    // Where an FCEUX state had its RAM in its body when the window last read it.
    std::optional<std::size_t> shownRamAt;
    // What the last step showed, and names for what it did, for the coverage figures.
    std::vector<Box> boxes;
    std::vector<std::string> outcomes;
};

std::wstring CannotOpen(const std::string& path) {
    return L"Cannot open file " + Widen(path) + L".";
}

std::wstring TooShort(const std::string& path, std::size_t offset) {
    return L"The file " + Widen(path) + L" is too short: it has no byte at offset " +
           std::to_wstring(offset) + L".";
}

std::wstring NotUsable(const std::string& path, const std::string& problem) {
    return L"The file " + Widen(path) + L" is not a usable FCEUX save state: " + Widen(problem) +
           L".";
}

bool HeldBy(const Step& step, std::size_t file) {
    return step.held && *step.held == file;
}

// Where a command finds the fields: a layout's offsets plus a base, in the file or, for a
// compressed FCEUX state, in its body; or the error the command ends in.
struct Found {
    std::optional<std::wstring> failure;
    std::string outcome; // what kind of failure, or of state, for the coverage figures
    const ModelLayout* layout = nullptr;
    std::size_t base = 0;
    std::optional<std::size_t> ramAt; // in an FCEUX body
    std::optional<FceuxView> packed;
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
    if (filter != kFceuxFilter) {
        found.layout = &LayoutFor(filter);
        std::vector<std::size_t> checked;
        if (healthOf)
            checked.push_back(found.layout->health[*healthOf]);
        else
            for (const auto* offsets : {&found.layout->codes, &found.layout->amounts})
                checked.insert(checked.end(), offsets->begin(), offsets->end());
        for (std::size_t offset : checked)
            if (offset >= f.bytes.size()) {
                found.failure = TooShort(path, offset);
                found.outcome = "refused: too short";
                return found;
            }
        return found;
    }
    FceuxView view = ReadFceux(f.bytes);
    if (view.problem) {
        found.failure = NotUsable(path, *view.problem);
        found.outcome = "refused: unusable";
        return found;
    }
    found.layout = &kGameRamMap;
    found.ramAt = view.ramAt;
    if (view.compressed) {
        found.base = view.ramAt;
        found.outcome = "packed";
        found.packed = std::move(view);
    } else {
        found.base = kFceuxHeaderSize + view.ramAt;
        found.outcome = "raw";
    }
    return found;
}

std::string OutcomeName(int filter, const std::string& command, const std::string& what) {
    return (filter == kFceuxFilter ? "fceux " : "") + command + (what.empty() ? "" : " " + what);
}

Bytes& Target(Model& model, std::size_t file, Found& found) {
    return found.packed ? found.packed->body : model.files[file].bytes;
}

// A compressed state's edit is a whole-file rewrite.
void Written(Model& model, std::size_t file, const Found& found) {
    ModelFile& f = model.files[file];
    if (found.packed) {
        f.bytes = Repacked(f.bytes, *found.packed);
        f.repacked = true;
    }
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
    model.shownRamAt = found.ramAt;
}

void Fail(Model& model, std::wstring text, std::string outcome) {
    model.boxes.push_back({std::move(text), true});
    model.outcomes.push_back(std::move(outcome));
}

// An FCEUX command on a state whose RAM is elsewhere than where the window read it.
void NoteMoved(Model& model, const Found& found) {
    if (found.ramAt && model.shownRamAt && *found.ramAt != *model.shownRamAt)
        model.outcomes.push_back("fceux ram moved");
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
    model.outcomes.push_back(writes ? OutcomeName(model.filter, "save written",
                                                  model.filter == kFceuxFilter ? found.outcome : "")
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
    model.outcomes.push_back(OutcomeName(model.filter, "recharge done",
                                         model.filter == kFceuxFilter ? found.outcome : ""));
}

void Apply(Model& model, const Step& step) {
    model.boxes.clear();
    model.outcomes.clear();
    ModelFile& f = model.files[step.file];
    switch (step.act) {
    case Act::Write:
    case Act::WriteFceux:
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
    // Not an FCEUX state by chance.
    if (size >= 3 && bytes[0] == 'F' && bytes[1] == 'C' && bytes[2] == 'S')
        bytes[0] = 0;
    return bytes;
}

Bytes RandomBytes(std::mt19937& rng, std::size_t size) {
    Bytes bytes(size);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(rng());
    return bytes;
}
std::size_t Size(std::mt19937& rng, int low, int high) {
    return static_cast<std::size_t>(Uniform(rng, low, high));
}

// A section FCEUX's reader passes over: raw bytes, or chunks that may look like a RAM chunk.
Bytes OtherSection(std::mt19937& rng) {
    static constexpr std::array<std::uint8_t, 6> kTypes{2, 3, 4, 5, 8, 0x10};
    const std::uint8_t type = OneOf(rng, kTypes);
    if (Chance(rng, 30)) {
        const Bytes decoy = RandomBytes(rng, Chance(rng, 50) ? kFceuxRamSize : Size(rng, 0, 30));
        return Section(type, Join({Chunk("RAM", decoy), Chunk("JOY", RandomBytes(rng, 3))}));
    }
    return Section(type, RandomBytes(rng, Size(rng, 0, 40)));
}

// An FCEUX state as the emulator writes it: the game's fields set as RandomState sets them,
// registers and other sections of random number and size, so that the RAM lies anywhere.
// One time in four it is damaged in one way, and says what FCEUX's reader must make of it.
struct BuiltFceux {
    Bytes bytes;
    std::string made;
    std::optional<std::size_t> ramAt;   // in the body, for a usable state
    std::optional<std::string> problem; // what the damage must make a reader say
    bool damaged = false;               // a damage whose problem is only known to zlib
};

BuiltFceux RandomFceuxState(std::mt19937& rng) {
    enum Damage {
        kNone,
        kEndsInSectionHeader,
        kSectionTooLong,
        kEndsInChunkHeader,
        kChunkTooLong,
        kTwoRams,
        kRamSize,
        kNoRam,
        kNotFcsx,
        kOldFormat,
        kShortHeader,
        kHugeBody,
        kCutShort,
        kStreamCut, // those from here on only for a compressed state
        kBodySizeSmaller,
        kBodySizeLarger,
        kZlibHeader,
        kStreamByte,
        kDamages
    };
    BuiltFceux built;
    const bool compressed = Chance(rng, 50);
    int damage = kNone;
    if (Chance(rng, 25))
        damage = Uniform(rng, 1, (compressed ? kDamages : kStreamCut) - 1);
    std::ostringstream made;
    made << (compressed ? "compressed" : "uncompressed");

    Bytes ram = RandomBytes(rng, kFceuxRamSize);
    for (std::size_t i = 0; i < 4; ++i) {
        if (Chance(rng, 75))
            ram[kGameRamMap.codes[i]] = static_cast<std::uint8_t>(Uniform(rng, 0, 4));
        if (Chance(rng, 20))
            ram[kGameRamMap.amounts[i]] = Chance(rng, 50) ? 0 : 255;
    }
    static constexpr std::array<const char*, 8> kRegisters{"PC", "A", "X",  "Y",
                                                           "S",  "P", "DB", "JAMM"};
    // Only "RAM\0" is the RAM.
    static constexpr std::array<const char*, 4> kLater{"RAMX", "ram", "RA", "DB"};
    std::vector<Bytes> chunks;
    std::vector<std::string> names;
    auto add = [&](const std::string& name, const Bytes& data) {
        chunks.push_back(Chunk(name, data));
        names.push_back(name);
    };
    for (int i = Uniform(rng, 0, 8); i > 0; --i)
        add(OneOf(rng, kRegisters), RandomBytes(rng, Size(rng, 1, 2)));
    std::size_t registers = 0;
    for (const Bytes& chunk : chunks)
        registers += chunk.size();
    if (damage == kRamSize) {
        static constexpr std::array<std::size_t, 5> kSizes{0, 1, 0x7FF, 0x801, 0x1000};
        const std::size_t size = OneOf(rng, kSizes);
        add("RAM", RandomBytes(rng, size));
        built.problem = "its RAM chunk holds " + N(size) + " bytes instead of 2048";
    } else if (damage == kNoRam) {
        built.problem = "it holds no RAM chunk";
    } else {
        add("RAM", ram);
    }
    if (damage == kTwoRams) {
        add("RAM", Chance(rng, 50) ? ram : Bytes(3));
        built.problem = "it holds more than one RAM chunk";
    }
    for (int i = Uniform(rng, 0, 2); i > 0; --i)
        add(OneOf(rng, kLater), RandomBytes(rng, Size(rng, 0, 10)));
    Bytes cpu;
    for (const Bytes& chunk : chunks)
        cpu = Join({cpu, chunk});
    if (damage == kEndsInChunkHeader) {
        cpu = Join({cpu, RandomBytes(rng, Size(rng, 1, 7))});
        built.problem = "its CPU section ends inside a chunk header";
    } else if (damage == kChunkTooLong && !chunks.empty()) {
        const std::size_t sizeAt = cpu.size() - chunks.back().size() + 4;
        PutLe32At(cpu, sizeAt, Le32At(cpu, sizeAt) + std::uint32_t(Uniform(rng, 1, 10)));
        built.problem = "its chunk \"" + names.back() + "\" runs past the end of the CPU section";
    }
    Bytes before;
    for (int i = Uniform(rng, 0, 2); i > 0; --i)
        before = Join({before, OtherSection(rng)});
    Bytes after;
    std::size_t lastSectionAt = before.size();
    unsigned lastType = 1;
    for (int i = Uniform(rng, 0, 3); i > 0; --i) {
        const Bytes section = OtherSection(rng);
        lastSectionAt = before.size() + 5 + cpu.size() + after.size();
        lastType = section[0];
        after = Join({after, section});
    }
    Bytes body = Join({before, Section(1, cpu), after});
    if (!built.problem && damage != kChunkTooLong)
        built.ramAt = before.size() + 5 + registers + 8;
    if (damage == kEndsInSectionHeader) {
        body = Join({body, RandomBytes(rng, Size(rng, 1, 4))});
        built.problem = "its data ends inside a section header";
    } else if (damage == kSectionTooLong) {
        PutLe32At(body, lastSectionAt + 1,
                  Le32At(body, lastSectionAt + 1) + std::uint32_t(Uniform(rng, 1, 10)));
        built.problem = "its section of type " + N(lastType) + " runs past the end of the data";
        built.ramAt.reset();
    }
    if (built.ramAt)
        made << ", RAM at body offset " << *built.ramAt;
    made << ", " << chunks.size() << " CPU chunks, " << before.size() << "+" << after.size()
         << " bytes of other sections";

    // The header, then the body as it is or packed at any level, maybe with bytes inside the
    // stated length after the stream, then maybe bytes FCEUX ignores.
    static constexpr std::array<std::uint32_t, 3> kVersions{20605, 22020, 9829};
    Bytes header{'F', 'C', 'S', 'X'};
    AppendLe32(header, static_cast<std::uint32_t>(body.size()));
    AppendLe32(header, OneOf(rng, kVersions));
    Bytes stored = body;
    std::size_t streamSize = 0;
    if (compressed) {
        const int level = Uniform(rng, -1, 9);
        stored = Packed(body, level);
        streamSize = stored.size();
        made << ", level " << level;
        if (damage == kNone && Chance(rng, 15)) {
            const std::size_t slack = Size(rng, 1, 8);
            stored = Join({stored, RandomBytes(rng, slack)});
            made << ", " << slack << " bytes after the stream";
        }
    }
    AppendLe32(header, compressed ? static_cast<std::uint32_t>(stored.size()) : kUncompressed);
    Bytes trailing;
    if (damage != kCutShort && Chance(rng, 30)) {
        trailing = RandomBytes(rng, Size(rng, 1, 20));
        made << ", " << trailing.size() << " trailing bytes";
    }
    Bytes file = Join({header, stored, trailing});
    switch (damage) {
    case kNotFcsx:
        if (Chance(rng, 30)) {
            file.resize(Size(rng, 0, 3));
        } else {
            const std::size_t at = Size(rng, 0, 2);
            file[at] = static_cast<std::uint8_t>(file[at] ^ Uniform(rng, 1, 255));
        }
        built.problem = "it does not begin with FCSX";
        break;
    case kOldFormat:
        file[3] = Chance(rng, 50) ? 0x1A : static_cast<std::uint8_t>('X' ^ Uniform(rng, 1, 255));
        built.problem = "it is in the old format of FCE Ultra; load it in FCEUX and save it again";
        break;
    case kShortHeader:
        file.resize(Size(rng, 4, 15));
        built.problem = "it ends inside its 16-byte header";
        break;
    case kHugeBody: {
        const std::uint32_t size = Chance(rng, 50) ? 0xFFFFFFFF : kMostBody + Uniform(rng, 1, 9999);
        PutLe32At(file, 4, size);
        built.problem =
            "its header states " + N(size) + " bytes of data, more than any save state holds";
        break;
    }
    case kCutShort: {
        const std::size_t stated = compressed ? stored.size() : body.size();
        file.resize(kFceuxHeaderSize + Size(rng, 0, int(stated) - 1));
        built.problem = "it is cut short: its header states " + N(stated) + " bytes of " +
                        (compressed ? "compressed " : "") + "data, and " +
                        N(file.size() - kFceuxHeaderSize) + " follow";
        break;
    }
    case kStreamCut:
        PutLe32At(file, 12, std::uint32_t(Uniform(rng, 0, int(streamSize) - 1)));
        built.problem = "its compressed data is cut short";
        break;
    case kBodySizeSmaller: {
        const std::uint32_t size =
            static_cast<std::uint32_t>(body.size()) - std::uint32_t(Uniform(rng, 1, 100));
        PutLe32At(file, 4, size);
        built.problem =
            "its compressed data unpacks to more than the " + N(size) + " bytes its header states";
        break;
    }
    case kBodySizeLarger: {
        const std::uint32_t size =
            static_cast<std::uint32_t>(body.size()) + std::uint32_t(Uniform(rng, 1, 100));
        PutLe32At(file, 4, size);
        built.problem = "its compressed data unpacks to " + N(body.size()) + " bytes, not the " +
                        N(size) + " its header states";
        break;
    }
    case kZlibHeader:
        file[kFceuxHeaderSize] = 0x78;
        file[kFceuxHeaderSize + 1] = 0x00;
        built.problem = "its compressed data is damaged: incorrect header check";
        break;
    case kStreamByte: {
        // Past the zlib header: what zlib makes of it is zlib's to say.
        const std::size_t at = kFceuxHeaderSize + Size(rng, 2, int(streamSize) - 1);
        file[at] = static_cast<std::uint8_t>(file[at] ^ Uniform(rng, 1, 255));
        built.damaged = true;
        made << ", byte " << at << " of the stream changed";
        break;
    }
    default:
        break;
    }
    if (built.problem)
        built.ramAt.reset();
    built.bytes = std::move(file);
    built.made = made.str();
    return built;
}

// The model's reader must make of each state what it was made to be.
std::optional<std::string> ReaderDisagrees(const BuiltFceux& built) {
    const FceuxView view = ReadFceux(built.bytes);
    if (built.damaged)
        return std::nullopt;
    if (view.problem != built.problem)
        return "it says '" + view.problem.value_or("usable") + "', not '" +
               built.problem.value_or("usable") + "'";
    if (!view.problem && view.ramAt != built.ramAt)
        return "it finds the RAM at " + N(view.ramAt) + ", not " + N(*built.ramAt);
    return std::nullopt;
}

Step WithFceuxState(std::mt19937& rng, Step step) {
    const BuiltFceux built = RandomFceuxState(rng);
    if (const auto wrong = ReaderDisagrees(built))
        ADD_FAILURE() << "The model's reader of FCEUX states is wrong for one made " << built.made
                      << ": " << *wrong;
    step.act = Act::WriteFceux;
    step.bytes = built.bytes;
    step.made = built.made;
    return step;
}

struct Weighted {
    Act act;
    int weight;
};

Step RandomStep(std::mt19937& rng, const Model& model, std::size_t files) {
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
                                                       {Act::WriteFceux, 7},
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
                                                      {Act::WriteFceux, 6},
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
    case Act::WriteFceux:
        // The emulator saves its states under their own names, mostly, and often over the one
        // the window shows, which is where a moved RAM matters.
        if (model.current && model.filter == kFceuxFilter && Chance(rng, 50))
            step.file = *model.current;
        else if (!FceuxName(step.file) && Chance(rng, 70))
            step.file = files > 3 && Chance(rng, 50) ? 3 : 1;
        step = WithFceuxState(rng, step);
        break;
    case Act::Load:
        if (Chance(rng, 10))
            step.file = static_cast<std::size_t>(Uniform(rng, 0, static_cast<int>(kFiles) - 1));
        // The type that goes with the name, mostly.
        step.filter = Chance(rng, 15)        ? Uniform(rng, 1, 3)
                      : FceuxName(step.file) ? kFceuxFilter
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
    const std::size_t files = static_cast<std::size_t>(Uniform(rng, 2, int(kSaveStates)));
    for (std::size_t file = 0; file < files; ++file) {
        Step write = Make(Act::Write, file);
        if (FceuxName(file) == Chance(rng, 85))
            write = WithFceuxState(rng, Make(Act::WriteFceux, file));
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
            model.paths[i] = Utf8(runDir / Widen(kFileNames[i]));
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
        case Act::WriteFceux: {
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

    // A rewritten FCEUX state: the header as it was but for the stream's size, which must be the
    // stream's own, then the model's body, then what followed the old stream.
    static std::optional<std::string> CompareRepacked(const Bytes& actual, const Bytes& expected) {
        const FceuxView is = ReadFceux(actual);
        const FceuxView should = ReadFceux(expected);
        if (is.problem)
            return "is not a usable FCEUX state: " + *is.problem;
        if (!is.compressed)
            return "is no longer compressed";
        if (!std::equal(actual.begin(), actual.begin() + 12, expected.begin()))
            return "has another header";
        if (is.packedSize != is.streamSize)
            return "states " + N(is.packedSize) + " bytes of compressed data for a stream of " +
                   N(is.streamSize);
        if (is.body != should.body) {
            const auto diff = std::mismatch(is.body.begin(), is.body.end(), should.body.begin(),
                                            should.body.end());
            return "body byte " + N(std::size_t(diff.first - is.body.begin())) + " is " +
                   (diff.first == is.body.end() ? "missing" : N(*diff.first)) +
                   ", the model says " +
                   (diff.second == should.body.end() ? "none" : N(*diff.second));
        }
        if (is.trailing != should.trailing)
            return "has " + N(is.trailing.size()) + " bytes after its stream, not the " +
                   N(should.trailing.size()) + " that were there";
        return std::nullopt;
    }

    // Each file as the model says, and no other file beside them. A rewritten FCEUX state that
    // passes is taken as it is, so that later steps know its bytes.
    std::optional<std::string> Compare(Model& model, const fs::path& runDir) const {
        std::set<fs::path> expectedNames, names;
        for (std::size_t i = 0; i < kFiles; ++i)
            if (model.files[i].exists)
                expectedNames.insert(fs::path(Widen(kFileNames[i])));
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(runDir, ignored))
            names.insert(entry.path().filename());
        for (const fs::path& name : names)
            if (!expectedNames.count(name))
                return "the folder holds " + Utf8(name) + ", which the model does not know";
        for (std::size_t i = 0; i < kFiles; ++i) {
            const std::string name = kFileNames[i];
            ModelFile& expected = model.files[i];
            const fs::path path(Widen(model.paths[i]));
            if (fs::exists(path) != expected.exists)
                return name + (expected.exists ? " is missing on disk" : " exists on disk") +
                       ", the model says otherwise";
            if (!expected.exists)
                continue;
            const auto actual = Contents(model.paths[i]);
            if (expected.repacked) {
                if (auto wrong = CompareRepacked(actual, expected.bytes))
                    return name + " " + *wrong;
                expected.bytes = actual;
                expected.repacked = false;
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
        const std::vector<std::vector<std::string>> wanted{
            {"load shown"},
            {"load refused: file"},
            {"load refused: too short"},
            {"save written"},
            {"save refused: entry"},
            {"save refused: file", "save refused: too short", "fceux save refused: file",
             "fceux save refused: unusable"},
            {"save refused: read-only", "fceux save refused: read-only"},
            {"recharge done"},
            {"recharge refused: file", "recharge refused: read-only"},
            {"held"},
            {"fceux load shown raw"},
            {"fceux load shown packed"},
            {"fceux load refused: unusable"},
            {"fceux save written raw"},
            {"fceux save written packed"},
            {"fceux recharge done raw"},
            {"fceux recharge done packed"},
            {"fceux ram moved"}};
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
