#!/usr/bin/env bash
# CI's steps, in one list: installs what is missing, builds, and runs every test, in this order.
# Actionlint on the CI workflow, the native core under the sanitizers, the Windows build under Wine
# (also at 144 and 192 DPI), the round trips through the real FCEUX, Nestopia, RetroArch, Mednafen
# and EmulatorJS's FCEUmm, the web page in headless Chromium against the editor's own commands
# (scripts/web-tests.sh), the release build with the web edition's page and site, the page in
# EmulatorJS's round trip, in Firefox and in WebKit, the web benchmark, the 32-bit build's tests
# and release under 32-bit Wine (scripts/win32-wine.sh), the 64-bit tests under Wine 10
# (scripts/wine10.sh) and short fuzz runs.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh

source scripts/lib/counts.sh
# step KIND COMMAND...: a step counted as scripts/lib/counts.sh reads KIND; one that fails ends
# the run there, with the closing line.
step() {
    local status=0
    count_run "$@" || status=$?
    if [ "$status" -ne 0 ]; then
        echo "tests: $passed passed, $failed failed"
        exit "$status"
    fi
}

echo "== workflow: actionlint on .github/workflows"
if bash scripts/lint-workflows.sh; then
    passed=$((passed + 1))
else
    failed=$((failed + 1))
    echo "tests: $passed passed, $failed failed"
    exit 1
fi

echo "== native: build and test (AddressSanitizer, UBSan)"
cmake --preset native >/dev/null
cmake --build --preset native
step ctest ctest --preset native

echo "== win64: build and test under Wine"
cmake --preset win64 >/dev/null
cmake --build --preset win64
source scripts/lib/wine-env.sh
wine_env_start
trap wine_env_stop EXIT
step ctest ctest --preset win64
echo "== FCEUX: the round trip through the real emulator"
step "fceux round trip" bash scripts/fceux-roundtrip.sh build/win64
echo "== Nestopia: the round trip through its core, RetroArch and Nestopia UE"
step "nestopia round trip" bash scripts/nestopia-roundtrip.sh build/win64
echo "== Mednafen: the round trip through the real emulator"
step "mednafen round trip" bash scripts/mednafen-roundtrip.sh build/win64
echo "== EmulatorJS: the round trip through FCEUmm in headless Chromium"
step "emulatorjs round trip" bash scripts/emulatorjs-roundtrip.sh build/win64
# The layout again at 150 % and 200 %: the prefix's DPI applies to each new process.
for dpi in 144 192; do
    echo "== win64: layout tests at $dpi DPI"
    as_wine_user wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f
    step ctest env SHELLFORGE_TEST_DPI="$dpi" ctest --preset win64 -R Dpi
done
wine_env_stop
trap - EXIT

echo "== web page: the page in headless Chromium, compared with the editor's commands"
step "web page" bash scripts/web-tests.sh

echo "== win32: build the release and the test programs"
cmake --preset win32 >/dev/null
cmake --build --preset win32

echo "== release: both .exe files, stripped, with their imports checked, and the page"
bash scripts/release.sh

echo "== web: the page in EmulatorJS's round trip in Chromium, and in Firefox ESR"
step "web engines" bash scripts/web-engines.sh
echo "== WebKit: the page in WebKitGTK's MiniBrowser (Safari's and iOS's engine), from file://"
step webkit bash scripts/web-webkit.sh
echo "== web: the benchmark (figures, no asserts)"
bash scripts/web-bench.sh

echo "== win32: the test programs and the release under 32-bit Wine, through qemu"
step "win32 wine" bash scripts/win32-wine.sh

echo "== wine10: the 64-bit test programs under Debian 13's Wine 10"
step wine10 bash scripts/wine10.sh

echo "== fuzz: short bounded runs"
bash scripts/fuzz.sh 10

# Skipped: the round trips' editor part (run by each round trip), and what this machine lacks,
# such as ../shared/samples; each says why in its output.
echo "tests skipped: $skipped"
echo "tests: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
