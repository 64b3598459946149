#pragma once
// The one place that tells Wine from Windows. The tests run on both; the few that only make sense
// under Wine skip themselves elsewhere, each saying why.

namespace shellforge::test {

// True under Wine: its ntdll exports wine_get_version, which no Windows has.
bool UnderWine();

// The DPI that new windows start at. Under Wine that is the prefix's LogPixels, which the test
// command sets and names in SHELLFORGE_TEST_DPI (96 when unset); on Windows the system's own.
int DesktopDpi();

} // namespace shellforge::test
