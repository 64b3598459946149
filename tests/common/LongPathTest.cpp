#include "base/LongPath.h"

#include <gtest/gtest.h>

#include <string>

namespace shellforge {
namespace {

TEST(ExtendedLengthPath, ResolvesWhatWindowsWouldAndPrefixes) {
    struct Case {
        const wchar_t* path;
        const wchar_t* extended;
    };
    // Normalising turns / into \, merges doubled separators, and drops . and .. parts without
    // climbing above the drive or share. Trailing dots and spaces are trimmed from a part, so "a."
    // becomes "a" but "..." stays.
    const Case cases[] = {
        {L"C:\\Games\\TMNT\\tmnt.ss0", L"\\\\?\\C:\\Games\\TMNT\\tmnt.ss0"},
        {L"d:/games//tmnt/tmnt.rs0", L"\\\\?\\d:\\games\\tmnt\\tmnt.rs0"},
        {L"C:\\a\\.\\b\\..\\c\\tmnt.ss0", L"\\\\?\\C:\\a\\c\\tmnt.ss0"},
        {L"C:\\..\\..\\tmnt.ss0", L"\\\\?\\C:\\tmnt.ss0"}, // never above the drive
        {L"C:\\a\\tmnt.ss0. .", L"\\\\?\\C:\\a\\tmnt.ss0"},
        {L"C:\\a.\\...\\tmnt.ss0", L"\\\\?\\C:\\a\\...\\tmnt.ss0"},
        {L"C:\\", L"\\\\?\\C:\\"},
        {L"\\\\server\\share\\saves\\tmnt.ss0", L"\\\\?\\UNC\\server\\share\\saves\\tmnt.ss0"},
        {L"//server/share/a/../../../tmnt.rs0", L"\\\\?\\UNC\\server\\share\\tmnt.rs0"},
        // Already in a form that Windows takes literally.
        {L"\\\\?\\C:\\a\\..\\tmnt.ss0", L"\\\\?\\C:\\a\\..\\tmnt.ss0"},
        {L"\\\\?\\UNC\\server\\share\\tmnt.ss0", L"\\\\?\\UNC\\server\\share\\tmnt.ss0"},
        {L"\\\\.\\COM1", L"\\\\.\\COM1"},
        // Not absolute or malformed: left to fail as given.
        {L"tmnt.ss0", L"tmnt.ss0"},
        {L"C:tmnt.ss0", L"C:tmnt.ss0"},
        {L"\\Games\\tmnt.ss0", L"\\Games\\tmnt.ss0"},
        {L"\\\\server", L"\\\\server"},
        {L"\\\\server\\", L"\\\\server\\"},
        {L"\\\\\\share\\tmnt.ss0", L"\\\\\\share\\tmnt.ss0"},
        {L"1:\\tmnt.ss0", L"1:\\tmnt.ss0"},
        {L"", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExtendedLengthPath(c.path), c.extended);
}

} // namespace
} // namespace shellforge
