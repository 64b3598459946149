// The web edition's way into the core: plain C calls that take a file's bytes, its name and the
// groups' entries, call the same savestate/ commands as the editor, and hand back an answer that
// web/core-api.js reads out of the WebAssembly memory and frees. No format logic lives here or in
// the page: every refusal is the core's exception, in the words the .exe's error box shows.
#include "base/Errors.h"
#include "base/FullStop.h"
#include "savestate/FileTypes.h"
#include "savestate/StateBytes.h"
#include "savestate/Values.h"
#include "savestate/WeaponEntries.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#else
#define EMSCRIPTEN_KEEPALIVE // built natively for its tests
#endif

#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using namespace shellforge;

// What core-api.js reads, in this order, as 32-bit words.
struct AnswerView {
    std::int32_t ok;
    std::int32_t type;                 // the filter index of the type the file was read as
    std::array<std::int32_t, 8> codes; // each character's weapon code, then its amount
    const char* text;                  // the message or notice, UTF-8, ending in a NUL
    const std::uint8_t* bytes;         // the edited file
    std::uint32_t size;
};

struct Answer {
    AnswerView view{};
    std::string text;
    std::vector<std::uint8_t> bytes;

    void SetText(std::string value) {
        text = std::move(value);
        view.text = text.c_str();
    }
    void SetBytes(std::vector<std::uint8_t> value) {
        bytes = std::move(value);
        view.bytes = bytes.data();
        view.size = static_cast<std::uint32_t>(bytes.size());
    }
    void SetWeapons(const StateWeapons& weapons) {
        for (std::size_t i = 0; i < weapons.size(); ++i) {
            view.codes[2 * i] = weapons[i].weaponCode;
            view.codes[2 * i + 1] = weapons[i].weaponAmount;
        }
    }
};

std::span<const std::uint8_t> Bytes(const std::uint8_t* file, std::uint32_t size) {
    return {file, size};
}

const FileType& TypeAt(int typeIndex) {
    const FileType* type = FileTypeAt(typeIndex);
    if (!type)
        throw std::invalid_argument("There is no file type " + std::to_string(typeIndex));
    return *type;
}

Character CharacterAt(int index) {
    if (index < 0 || index >= static_cast<int>(kCharacters.size()))
        throw std::invalid_argument("There is no character " + std::to_string(index));
    return kCharacters[static_cast<std::size_t>(index)];
}

// The refusal for when memory runs out before even a refusal has room: the words the editor
// shows for it, made at start-up and never freed.
const std::string kNoMemoryText = WithFullStop(std::bad_alloc().what());
Answer kNoMemory = [] {
    Answer answer;
    answer.view.text = kNoMemoryText.c_str();
    return answer;
}();

// A new answer that holds a refusal, as the error box words it.
Answer* Refused(const char* message) noexcept {
    try {
        auto answer = std::make_unique<Answer>();
        answer->SetText(WithFullStop(std::string(message)));
        return answer.release();
    } catch (...) {
        return &kNoMemory;
    }
}

// Runs a command into a new answer; a refusal becomes its message. Nothing throws past here into
// JavaScript, and every path gives an answer for BridgeFree. A command's half-made answer is
// freed before its refusal takes memory.
template <typename Command> Answer* Run(Command command) noexcept {
    try {
        auto answer = std::make_unique<Answer>();
        command(*answer);
        answer->view.ok = 1;
        return answer.release();
    } catch (const std::exception& error) {
        return Refused(error.what());
    } catch (...) {
        return Refused("Unexpected error");
    }
}

// The names the page's groups show: list 0 the characters, in order; list 1 the weapons, by code.
std::span<const std::string_view> NamesOf(int list) {
    if (list == 0)
        return kCharacterNames;
    if (list == 1)
        return kWeaponNames;
    throw std::invalid_argument("There is no list of names " + std::to_string(list));
}

} // namespace

extern "C" {

// The answer's words, for core-api.js to read.
EMSCRIPTEN_KEEPALIVE const AnswerView* BridgeAnswer(const Answer* answer) {
    return &answer->view;
}

EMSCRIPTEN_KEEPALIVE void BridgeFree(Answer* answer) {
    if (answer != &kNoMemory)
        delete answer;
}

// The refusal for when memory runs out, for core-api.js when it has no room for a call's input.
EMSCRIPTEN_KEEPALIVE Answer* BridgeNoMemory() {
    return &kNoMemory;
}

// The name of the type at a filter index, 1 to 7; not ok past the last.
EMSCRIPTEN_KEEPALIVE Answer* BridgeFileType(int typeIndex) {
    return Run([&](Answer& answer) {
        const FileType& type = TypeAt(typeIndex);
        answer.view.type = type.filterIndex;
        answer.SetText(std::string(type.name));
    });
}

// The name at index in a list of NamesOf; not ok past the last.
EMSCRIPTEN_KEEPALIVE Answer* BridgeName(int list, int index) {
    return Run([&](Answer& answer) {
        const std::span<const std::string_view> names = NamesOf(list);
        if (index < 0 || index >= static_cast<int>(names.size()))
            throw std::invalid_argument("There is no name " + std::to_string(index));
        answer.SetText(std::string(names[static_cast<std::size_t>(index)]));
    });
}

// Type 0 is "By its content".
EMSCRIPTEN_KEEPALIVE Answer* BridgeLoad(int typeIndex, const char* fileName,
                                        const std::uint8_t* file, std::uint32_t size) {
    return Run([&](Answer& answer) {
        const std::string name = fileName;
        const FileType& type =
            typeIndex == 0 ? FileTypeByContent(Bytes(file, size), name) : TypeAt(typeIndex);
        answer.SetWeapons(WeaponsInState(type, Bytes(file, size), name));
        answer.view.type = type.filterIndex;
    });
}

// codes are the four weapon lists' selections (below 0 for none), amounts the four fields' texts.
EMSCRIPTEN_KEEPALIVE Answer* BridgeSave(int typeIndex, const char* fileName,
                                        const std::uint8_t* file, std::uint32_t size,
                                        const std::int32_t* codes, const char* const* amounts) {
    return Run([&](Answer& answer) {
        const std::string name = fileName;
        const FileType& type = TypeAt(typeIndex);
        StateWeaponEntries entries;
        for (std::size_t i = 0; i < entries.size(); ++i)
            entries[i] = {codes[i], amounts[i]};
        // As the editor's Save: every amount converted before the file is touched.
        const StateWeaponEdits edits = EditsFrom(entries);
        std::vector<std::uint8_t> saved = StateWithWeapons(type, Bytes(file, size), name, edits);
        // What the page then shows is what the saved bytes hold.
        answer.SetWeapons(WeaponsInState(type, saved, name));
        answer.SetBytes(std::move(saved));
        answer.view.type = type.filterIndex;
    });
}

// character is an index into the characters' names, in the order BridgeName gives them.
EMSCRIPTEN_KEEPALIVE Answer* BridgeRecharge(int typeIndex, const char* fileName,
                                            const std::uint8_t* file, std::uint32_t size,
                                            int character) {
    return Run([&](Answer& answer) {
        const FileType& type = TypeAt(typeIndex);
        const Character who = CharacterAt(character);
        answer.SetBytes(StateWithHealthRestored(type, Bytes(file, size), fileName, who));
        answer.SetText(HealthRestoredNotice(who));
        answer.view.type = type.filterIndex;
    });
}

// The words for what the page itself finds, as the error box shows them: never ok, the text is
// the message.
EMSCRIPTEN_KEEPALIVE Answer* BridgeCannotOpen(const char* fileName) {
    return Run([&](Answer&) { throw EFOpenError(fileName); });
}

EMSCRIPTEN_KEEPALIVE Answer* BridgeWriteFailed() {
    return Run([](Answer&) { throw EWriteError(); });
}

EMSCRIPTEN_KEEPALIVE Answer* BridgeChangedSinceLoaded(const char* fileName) {
    return Run([&](Answer&) { throw EChangedSinceLoaded(fileName); });
}

EMSCRIPTEN_KEEPALIVE Answer* BridgeNotSavedInPlace(const char* fileName) {
    return Run([&](Answer&) { throw ENotSavedInPlace(fileName); });
}

} // extern "C"
