/*
 * Exercises ReadStateByte and WriteStateByte, which read or overwrite one byte at an offset of a
 * save-state file named by a UTF-8 path. Each StateFile test writes a patterned file into a fresh
 * temporary folder, calls the functions, then compares the whole file with what it should hold, so
 * a stray write or a file that grew shows up. The failure cases pin the exception types and texts:
 * EFOpenError when the file cannot be opened, EFileTooShort for an offset past the end or
 * negative, and EWriteError when the write itself fails.
 */
#include "base/Errors.h"
#include "savestate/Functions.h"
#include "TestPlatform.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace shellforge {
namespace {

namespace fs = std::filesystem;
using test::Utf8;

// Byte i is i*7+3 cut to 8 bits, so neighbouring bytes differ and a read at the wrong offset is
// caught; bytes[138] is 969 mod 256, which is 201.
std::vector<unsigned char> Pattern(std::size_t size) {
    std::vector<unsigned char> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>(i * 7 + 3);
    return bytes;
}

class StateFile : public ::testing::Test {
protected:
    void SetUp() override { dir_ = test::MakeTempDir(); }
    // A test may leave state.ss0 read-only; restoring the owner's rights lets remove_all delete
    // it, and errors are ignored because the file may not exist.
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(dir_ / "state.ss0", fs::perms::owner_all, ignored);
        fs::remove_all(dir_, ignored);
    }

    // Truncates any earlier file and returns the path as UTF-8, the form the functions take.
    std::string Create(const std::vector<unsigned char>& bytes) {
        std::ofstream(path(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return Utf8(path());
    }
    // Reads the whole file back, so a test can see that nothing else changed and that the file did
    // not grow.
    std::vector<unsigned char> Contents() const {
        std::ifstream in(path(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    fs::path path() const { return dir_ / "state.ss0"; }
    // This file is never created; the failure tests use it to check that a failing call does not
    // create it.
    std::string missing() const { return Utf8(dir_ / "missing.rs0"); }

    fs::path dir_;
};

// The offsets include the first and last byte. Bytes of 128 and above must come back unsigned:
// bytes[255] is 1788 mod 256, which is 252, not -4.
TEST_F(StateFile, ReadsEveryByteZeroExtended) {
    const auto bytes = Pattern(256);
    const std::string name = Create(bytes);
    for (int offset : {0, 138, 144, 191, 200, 255})
        EXPECT_EQ(ReadStateByte(offset, name), bytes[static_cast<std::size_t>(offset)]);
    EXPECT_EQ(Contents(), bytes);
}

TEST_F(StateFile, WriteChangesExactlyOneByteInPlace) {
    struct Case {
        std::int32_t value;
        unsigned char stored;
    };
    // Only the low 8 bits are stored: -1 becomes 0xFF, -5 becomes 0xFB and -256 becomes 0x00,
    // while 255 and 128 go in unchanged.
    const Case cases[] = {{0, 0x00},  {255, 0xFF}, {-1, 0xFF},
                          {-5, 0xFB}, {128, 0x80}, {-256, 0x00}};
    for (const auto& c : cases) {
        // A fresh file for every case, so each comparison proves that offset 197 alone changed.
        auto expected = Pattern(300);
        const std::string name = Create(expected);
        WriteStateByte(197, name, c.value);
        expected[197] = c.stored;
        EXPECT_EQ(Contents(), expected) << "value " << c.value;
    }
}

// Only values above 255 are skipped, not negative ones. They leave the bytes as they were, and
// even a missing file raises nothing.
TEST_F(StateFile, ValuesAbove255AreSkippedWithoutOpeningTheFile) {
    const auto bytes = Pattern(256);
    const std::string name = Create(bytes);
    for (std::int32_t value : {256, 1000, 2147483647})
        WriteStateByte(140, name, value);
    EXPECT_EQ(Contents(), bytes);
    EXPECT_NO_THROW(WriteStateByte(140, missing(), 256));
}

TEST_F(StateFile, MissingFileCannotBeOpenedEitherWay) {
    EXPECT_THROW(
        {
            try {
                ReadStateByte(138, missing());
            } catch (const EFOpenError& e) {
                // The text is "Cannot open file " followed by the path exactly as it was passed.
                EXPECT_EQ(e.what(), "Cannot open file " + missing());
                throw;
            }
        },
        EFOpenError);
    EXPECT_THROW(WriteStateByte(138, missing(), 1), EFOpenError);
    // A failed write must not leave a new, empty file behind.
    EXPECT_FALSE(fs::exists(missing()));
}

// A folder path fails to open for both the read and the write.
TEST_F(StateFile, AFolderIsNotASaveState) {
    EXPECT_THROW(ReadStateByte(0, Utf8(dir_)), EFOpenError);
    EXPECT_THROW(WriteStateByte(0, Utf8(dir_), 1), EFOpenError);
}

// Offset 190 is the last byte of a 191-byte file. 191, a far offset and -1 all raise EFileTooShort
// naming the offset, and the write refuses them without extending the file.
TEST_F(StateFile, TooShortFileIsReportedAndNeverGrows) {
    const auto bytes = Pattern(191); // one byte short of RockNES's first amount
    const std::string name = Create(bytes);
    EXPECT_EQ(ReadStateByte(190, name), bytes[190]);
    for (std::int32_t offset : {191, 500, -1}) {
        try {
            ReadStateByte(offset, name);
            ADD_FAILURE() << "read at " << offset;
        } catch (const EFileTooShort& e) {
            EXPECT_EQ(e.what(), "The file " + name + " is too short: it has no byte at offset " +
                                    std::to_string(offset));
        }
        EXPECT_THROW(WriteStateByte(offset, name, 9), EFileTooShort);
    }
    EXPECT_EQ(Contents(), bytes);
}

TEST_F(StateFile, ReadOnlyFileCanBeReadButNotWritten) {
    const auto bytes = Pattern(256);
    const std::string name = Create(bytes);
    test::MakeReadOnly(path());
    // An empty text means the call raised nothing, so the read passes while the write fails to
    // open.
    EXPECT_EQ(test::ErrorTextAsOrdinaryUser([&] {
                  if (ReadStateByte(150, name) != bytes[150])
                      throw std::runtime_error("wrong byte");
              }),
              "");
    EXPECT_EQ(test::ErrorTextAsOrdinaryUser([&] { WriteStateByte(150, name, 1); }),
              "Cannot open file " + name);
    EXPECT_EQ(Contents(), bytes);
}

// While another process holds the file, both calls raise EFOpenError and change nothing; once it
// lets go at the end of the block, the read works.
TEST_F(StateFile, FileHeldByAnotherProcessCannotBeOpenedUntilReleased) {
    const auto bytes = Pattern(256);
    const std::string name = Create(bytes);
    {
        test::OtherProcessHolding emulator(name);
        EXPECT_THROW(ReadStateByte(138, name), EFOpenError);
        EXPECT_THROW(WriteStateByte(138, name, 1), EFOpenError);
    }
    EXPECT_EQ(Contents(), bytes);
    EXPECT_EQ(ReadStateByte(138, name), bytes[138]);
}

// A virus scanner or the search indexer has the file for a moment: it is waited out.
TEST_F(StateFile, FileHeldForAMomentIsWaitedFor) {
    auto bytes = Pattern(256);
    const std::string name = Create(bytes);
    {
        // A 300 ms hold is outlasted rather than reported, for the read and for the write.
        test::OtherProcessHolding scanner(name, std::chrono::milliseconds(300));
        EXPECT_EQ(ReadStateByte(138, name), bytes[138]);
    }
    {
        test::OtherProcessHolding scanner(name, std::chrono::milliseconds(300));
        WriteStateByte(138, name, 1);
    }
    bytes[138] = 1;
    EXPECT_EQ(Contents(), bytes);
}

TEST_F(StateFile, FailedWriteIsAStreamWriteError) {
    const std::string full = test::FullDevicePath();
    // An empty path means the platform offers no such device.
    if (full.empty())
        GTEST_SKIP() << "no device here fails every write, as Linux's /dev/full does";
    try {
        WriteStateByte(0, full, 1);
        ADD_FAILURE() << "the write to a full device succeeded";
    } catch (const EWriteError& e) {
        // Opening the device succeeds and writing fails, which must surface as EWriteError with
        // this fixed text, not as an open error.
        EXPECT_STREQ(e.what(), "Stream write error");
    }
}

} // namespace
} // namespace shellforge
