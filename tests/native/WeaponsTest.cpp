/*
 * Checks WriteWeapons on temporary state files filled with a known byte pattern. Each test
 * compares the file's bytes before and after the call. A refused write and one that fails partway
 * must both leave the file unchanged, and a successful write must change only the code and amount
 * bytes that the layout names. The partway failure runs in a forked child, so its file-size limit
 * and ignored signal stay out of the test process.
 */
#include "base/Errors.h"
#include "savestate/Weapons.h"
#include "TestPlatform.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace shellforge {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty vector, so a later comparison fails instead of
// throwing.
std::vector<unsigned char> Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Byte i holds (i*5+1) mod 256, so byte 0 is 1, byte 1 is 6 and byte 51 wraps to 0; neighbouring
// bytes never repeat a value.
fs::path Write(const fs::path& path, std::size_t size) {
    std::vector<char> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 5 + 1);
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
    return path;
}

// Entry 2 carries no code, so only its amount may be written and its code byte must keep the
// pattern.
const StateWeaponEdits kEdits{{{1, 11}, {2, 22}, {std::nullopt, 33}, {4, 44}}};

TEST(WriteWeapons, FileTooShortForTheAmountsGetsNoWeaponEither) {
    const fs::path dir = test::MakeTempDir();
    const fs::path file = Write(dir / "short.rs0", 193); // holds two of RockNES's four amounts
    const auto before = Bytes(file);
    // The file must be identical afterwards, so the length check comes before any byte is written.
    EXPECT_THROW(WriteWeapons(kRockNESLayout, file.string(), kEdits), EFileTooShort);
    EXPECT_EQ(Bytes(file), before);
    fs::remove_all(dir);
}

// A write that fails halfway (here the file-size limit stops the sixth byte) puts back the
// five bytes already written and reports the failure.
TEST(WriteWeapons, WriteFailingHalfwayLeavesTheFileAsItWas) {
    const fs::path dir = test::MakeTempDir();
    const fs::path file = Write(dir / "state.rs0", 512);
    const auto before = Bytes(file);
    const pid_t child = fork();
    if (child == 0) {
        // Ignoring SIGXFSZ turns writing past the limit into a failing write instead of a killed
        // child.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{192, 192}; // RockNES's Raphael amount lies at 192
        setrlimit(RLIMIT_FSIZE, &limit);
        try {
            WriteWeapons(kRockNESLayout, file.string(), kEdits);
        } catch (const EWriteError&) {
            _exit(0);
        } catch (...) {
            _exit(2);
        }
        _exit(1);
    }
    int status = -1;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: nothing failed, 2: the wrong error";
    EXPECT_EQ(Bytes(file), before);
    fs::remove_all(dir);
}

TEST(WriteWeapons, WritesCodesAndAmountsAndKeepsAnUnselectedCode) {
    const fs::path dir = test::MakeTempDir();
    const fs::path file = Write(dir / "state.ss0", 512);
    auto expected = Bytes(file);
    WriteWeapons(kNEStenLayout, file.string(), kEdits);
    for (std::size_t i = 0; i < 4; ++i) {
        // Only present codes are expected to change; entry 2's code byte keeps its pattern value.
        if (kEdits[i].weaponCode)
            expected[static_cast<std::size_t>(kNEStenLayout[i].weaponCode)] =
                static_cast<unsigned char>(*kEdits[i].weaponCode);
        expected[static_cast<std::size_t>(kNEStenLayout[i].weaponAmount)] =
            static_cast<unsigned char>(kEdits[i].weaponAmount);
    }
    EXPECT_EQ(Bytes(file), expected);
    const StateWeapons read = ReadWeapons(kNEStenLayout, file.string());
    // Reading back entry 3 proves that ReadWeapons and WriteWeapons agree on the NESten offsets.
    EXPECT_EQ(read[3].weaponCode, 4);
    EXPECT_EQ(read[3].weaponAmount, 44);
    fs::remove_all(dir);
}

} // namespace
} // namespace shellforge
