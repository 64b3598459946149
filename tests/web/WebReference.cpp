// What the Windows editor does to a file, natively: the same core commands its Load, Save and
// Recharge Health run, on a file in the current folder named as the browser names it. The web
// page's tests compare its files and messages with these. Also writes the bad files those tests
// load, built as the core's own tests build them.
// Usage:
//   web_reference load TYPE NAME
//   web_reference save TYPE NAME CODE TEXT CODE TEXT CODE TEXT CODE TEXT   (CODE -1: none picked)
//   web_reference recharge TYPE NAME CHARACTER                            (0 Leonardo .. 3)
//   web_reference type NAME             the type a name opens as, by its extension
//   web_reference unknown NAME          the refusal of a name no type takes
//   web_reference bad-files DIR EXAMPLES_DIR
// Each command but bad-files prints one line of JSON: {"ok":true,"weapons":[...]} (type:
// {"ok":true,"type":N}) or {"ok":false,"message":"..."}, the message as the editor's error box
// shows it.
#include "Mesen2Files.h"
#include "NestopiaFiles.h"
#include "TestBytes.h"
#include "base/FullStop.h"
#include "base/SharingRetry.h"
#include "savestate/FileTypes.h"
#include "savestate/StateFile.h"
#include "savestate/WeaponEntries.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace shellforge {
namespace {

using test::Bytes;

std::string Json(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

void PrintWeapons(const StateWeapons& weapons) {
    std::cout << "{\"ok\":true,\"weapons\":[";
    for (std::size_t i = 0; i < weapons.size(); ++i)
        std::cout << (i ? "," : "") << "{\"code\":" << weapons[i].weaponCode
                  << ",\"amount\":" << weapons[i].weaponAmount << "}";
    std::cout << "]}\n";
}

const FileType& TypeArg(const char* text) {
    const FileType* type = FileTypeAt(std::atoi(text));
    if (!type)
        throw std::invalid_argument(std::string("no file type ") + text);
    return *type;
}

Bytes ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

// One of each refusal the editor's tests show, beside the real examples that the page is also
// given under the wrong type.
void WriteBadFiles(const std::filesystem::path& dir, const std::filesystem::path& examples) {
    std::filesystem::create_directories(dir);
    // Too short for NESten's fixed layout.
    WriteAll(dir / "short.ss0", Bytes(64, 0));
    // FCEUX's own compressed save with one byte of its zlib stream's code tables damaged.
    Bytes fceux = ReadAll(examples / "ramfill-fceux.fc1");
    fceux.at(100) ^= 0xFF;
    WriteAll(dir / "damaged.fc1", fceux);
    // A RetroArch state whose core's state is FCEUX's own, which no RetroArch core writes.
    WriteAll(dir / "other-core.state",
             test::Rastate(test::Join({{'F', 'C', 'S', 'X'}, Bytes(99, 1)})));
    // Mesen 2's state of a SNES game.
    namespace m2 = test::mesen2;
    WriteAll(dir / "snes_1.mss",
             test::Join({m2::Header(4, m2::kSnes), m2::Screenshot(), m2::Name("game.sfc"),
                         m2::PlainBody(m2::Records(test::GameRam()))}));
    // Nothing in it or in its name says what it is.
    WriteAll(dir / "tmnt.sav", Bytes(4096, 0));
}

int Run(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    SharingRetry retry;
    try {
        if (command == "load" && argc == 4) {
            PrintWeapons(ReadStateWeapons(TypeArg(argv[2]), argv[3], retry));
        } else if (command == "save" && argc == 12) {
            // As the editor's Save: every amount converted before the file is touched.
            StateWeaponEntries entries{};
            for (std::size_t i = 0; i < entries.size(); ++i)
                entries[i] = {std::atoi(argv[4 + 2 * i]), argv[5 + 2 * i]};
            PrintWeapons(WriteStateWeapons(TypeArg(argv[2]), argv[3], EditsFrom(entries), retry));
        } else if (command == "recharge" && argc == 5) {
            RestoreHealth(TypeArg(argv[2]), argv[3], static_cast<Character>(std::atoi(argv[4])),
                          retry);
            std::cout << "{\"ok\":true}\n";
        } else if (command == "type" && argc == 3) {
            // As the editor's Open with picks it.
            const std::optional<int> type = FileTypeOf(argv[2]);
            if (!type)
                throw std::runtime_error(UnknownFileTypeMessage(argv[2]));
            std::cout << "{\"ok\":true,\"type\":" << *type << "}\n";
        } else if (command == "unknown" && argc == 3) {
            std::cout << "{\"ok\":false,\"message\":"
                      << Json(WithFullStop(UnknownFileTypeMessage(argv[2]))) << "}\n";
        } else if (command == "bad-files" && argc == 4) {
            WriteBadFiles(argv[2], argv[3]);
        } else {
            std::cerr << "usage: web_reference load|save|recharge|type|unknown|bad-files ...\n";
            return 2;
        }
    } catch (const std::invalid_argument& e) {
        std::cerr << e.what() << "\n";
        return 2;
    } catch (const std::exception& e) {
        std::cout << "{\"ok\":false,\"message\":" << Json(WithFullStop(e.what())) << "}\n";
    }
    return 0;
}

} // namespace
} // namespace shellforge

int main(int argc, char** argv) {
    return shellforge::Run(argc, argv);
}
