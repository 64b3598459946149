#include "base/Errors.h"
#include "savestate/formats/FixedLayout.h"
#include "savestate/Layouts.h"
#include "savestate/StateFile.h"
#include "TestPlatform.h"
#include "TypeOf.h"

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

std::vector<unsigned char> Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

fs::path Write(const fs::path& path, std::size_t size) {
    std::vector<char> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 5 + 1);
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
    return path;
}

const StateWeaponEdits kEdits{{{1, 11}, {2, 22}, {std::nullopt, 33}, {4, 44}}};

// A command of its own, with its own time to wait for a busy file.
StateWeapons Save(const StateFormat& format, const fs::path& file) {
    SharingRetry retry;
    return WriteStateWeapons(test::TypeOf(format), file.string(), kEdits, retry);
}

TEST(WriteStateWeapons, FileTooShortForTheAmountsGetsNoWeaponEither) {
    const fs::path dir = test::MakeTempDir();
    const fs::path file = Write(dir / "short.rs0", 193); // holds two of RockNES's four amounts
    const auto before = Bytes(file);
    EXPECT_THROW(Save(kRockNESFormat, file), EFileTooShort);
    EXPECT_EQ(Bytes(file), before);
    fs::remove_all(dir);
}

// Raised as the write limit is crossed: from then on no write gets through, the undo's neither.
void StopAllWrites(int) {
    const rlimit none{0, 0};
    setrlimit(RLIMIT_FSIZE, &none);
}

// A write that fails halfway (here the file-size limit stops the sixth byte) puts back the
// five bytes already written and reports the failure; when the undo cannot write either, the
// message says so.
TEST(WriteStateWeapons, WriteFailingHalfwayIsUndoneOrSaysTheFileMayBePartlyWritten) {
    struct Case {
        bool undoFails;
        std::string error;
    };
    const Case cases[] = {
        {false, "Stream write error"},
        {true, "Stream write error. The save state may be partly written and should be restored "
               "from a copy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.undoFails);
        const fs::path dir = test::MakeTempDir();
        const fs::path file = Write(dir / "state.rs0", 512);
        auto expected = Bytes(file);
        if (c.undoFails) // the three weapon codes and Leonardo's amount stay written
            for (auto [offset, value] : {std::pair{138, 1}, {139, 2}, {141, 4}, {191, 11}})
                expected[offset] = static_cast<unsigned char>(value);
        int error[2];
        ASSERT_EQ(pipe(error), 0);
        const pid_t child = fork();
        if (child == 0) {
            std::signal(SIGXFSZ, c.undoFails ? StopAllWrites : SIG_IGN);
            const rlimit limit{192, 192}; // RockNES's Raphael amount lies at 192
            setrlimit(RLIMIT_FSIZE, &limit);
            std::string text = "nothing failed";
            try {
                Save(kRockNESFormat, file);
            } catch (const std::exception& e) {
                text = e.what();
            }
            _exit(write(error[1], text.data(), text.size()) == ssize_t(text.size()) ? 0 : 1);
        }
        close(error[1]);
        std::string text;
        char buffer[256];
        for (ssize_t n; (n = read(error[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(n));
        close(error[0]);
        int status = -1;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(text, c.error);
        EXPECT_EQ(Bytes(file), expected);
        fs::remove_all(dir);
    }
}

TEST(WriteStateWeapons, WritesCodesAndAmountsAndKeepsAnUnselectedCode) {
    const fs::path dir = test::MakeTempDir();
    const fs::path file = Write(dir / "state.ss0", 512);
    auto expected = Bytes(file);
    const StateWeapons saved = Save(kNEStenFormat, file);
    for (std::size_t i = 0; i < 4; ++i) {
        if (kEdits[i].weaponCode)
            expected[static_cast<std::size_t>(kNEStenLayout[i].weaponCode)] =
                static_cast<unsigned char>(*kEdits[i].weaponCode);
        expected[static_cast<std::size_t>(kNEStenLayout[i].weaponAmount)] =
            static_cast<unsigned char>(kEdits[i].weaponAmount);
    }
    EXPECT_EQ(Bytes(file), expected);
    // What the file holds once written, read back through the same handle.
    EXPECT_EQ(saved[3].weaponCode, 4);
    EXPECT_EQ(saved[3].weaponAmount, 44);
    EXPECT_EQ(saved[2].weaponCode, expected[static_cast<std::size_t>(kNEStenLayout[2].weaponCode)]);
    fs::remove_all(dir);
}

} // namespace
} // namespace shellforge
