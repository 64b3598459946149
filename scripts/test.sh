#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: actionlint on the CI workflow, the native
# core under the sanitizers, the Windows build under Wine (also at 144 and 192 DPI), the round trips
# through the real FCEUX, Nestopia, RetroArch, Mednafen and EmulatorJS's FCEUmm, the web page in
# headless Chromium against the editor's own commands (scripts/web-tests.sh), the release build
# with the web edition's page, the page in EmulatorJS's round trip, in Firefox and in WebKit, the
# web benchmark, the 32-bit build's tests and release under 32-bit Wine (scripts/win32-wine.sh), the
# 64-bit tests under Wine 10 (scripts/wine10.sh) and short fuzz runs.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh

passed=0
failed=0
# ctest, counting its results for the closing line.
run_ctest() {
    local out
    out=$(mktemp)
    local status=0
    ctest "$@" 2>&1 | tee "$out" || status=$?
    local line
    line=$(grep -E '[0-9]+ tests failed out of [0-9]+' "$out" | tail -n 1 || true)
    if [ -n "$line" ]; then
        local bad total
        bad=$(echo "$line" | sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/')
        total=$(echo "$line" | sed -E 's/.* tests failed out of ([0-9]+).*/\1/')
        # Skipped tests (the round trips' editor part, run on its own below) pass nothing.
        local skipped
        skipped=$(grep -cE '\(Skipped\)' "$out" || true)
        passed=$((passed + total - bad - skipped))
        failed=$((failed + bad))
    fi
    rm -f "$out"
    if [ "$status" -ne 0 ]; then
        echo "tests: $passed passed, $failed failed"
        exit "$status"
    fi
}

# A script that counts its own results, from its closing line ("<label>: N passed, N failed").
run_counted() {
    local label=$1 out status=0
    shift
    out=$(mktemp)
    bash "$@" 2>&1 | tee "$out" || status=$?
    local line
    line=$(grep -E "^$label: [0-9]+ passed, [0-9]+ failed" "$out" | tail -n 1 || true)
    rm -f "$out"
    if [ -n "$line" ]; then
        passed=$((passed + $(echo "$line" | sed -E 's/.*: ([0-9]+) passed.*/\1/')))
        failed=$((failed + $(echo "$line" | sed -E 's/.* ([0-9]+) failed.*/\1/')))
    elif [ "$status" -ne 0 ]; then
        failed=$((failed + 1))
    fi
    if [ "$status" -ne 0 ]; then
        echo "tests: $passed passed, $failed failed"
        exit "$status"
    fi
}

# A round trip through real emulators, counted per state.
run_roundtrip() {
    local name=$1
    shift
    run_counted "$name round trip" "$@"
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
run_ctest --preset native

echo "== win64: build and test under Wine"
cmake --preset win64 >/dev/null
cmake --build --preset win64
source scripts/lib/wine-env.sh
wine_env_start
trap wine_env_stop EXIT
run_ctest --preset win64
echo "== FCEUX: the round trip through the real emulator"
run_roundtrip fceux scripts/fceux-roundtrip.sh build/win64
echo "== Nestopia: the round trip through its core, RetroArch and Nestopia UE"
run_roundtrip nestopia scripts/nestopia-roundtrip.sh build/win64
echo "== Mednafen: the round trip through the real emulator"
run_roundtrip mednafen scripts/mednafen-roundtrip.sh build/win64
echo "== EmulatorJS: the round trip through FCEUmm in headless Chromium"
run_roundtrip emulatorjs scripts/emulatorjs-roundtrip.sh build/win64
# The layout again at 150 % and 200 %: the prefix's DPI applies to each new process.
for dpi in 144 192; do
    echo "== win64: layout tests at $dpi DPI"
    as_wine_user wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f
    SHELLFORGE_TEST_DPI=$dpi run_ctest --preset win64 -R Dpi
done
wine_env_stop
trap - EXIT

echo "== web page: the page in headless Chromium, compared with the editor's commands"
run_counted "web page" scripts/web-tests.sh

echo "== win32: build the release and the test programs"
cmake --preset win32 >/dev/null
cmake --build --preset win32

echo "== release: both .exe files, stripped, with their imports checked, and the page"
bash scripts/release.sh

echo "== web: the page in EmulatorJS's round trip in Chromium, and in Firefox ESR"
run_counted "web engines" scripts/web-engines.sh
echo "== WebKit: the page in WebKitGTK's MiniBrowser (Safari's and iOS's engine), from file://"
run_counted webkit scripts/web-webkit.sh
echo "== web: the benchmark (figures, no asserts)"
bash scripts/web-bench.sh

echo "== win32: the test programs and the release under 32-bit Wine, through qemu"
run_counted "win32 wine" scripts/win32-wine.sh

echo "== wine10: the 64-bit test programs under Debian 13's Wine 10"
run_counted wine10 scripts/wine10.sh

echo "== fuzz: short bounded runs"
bash scripts/fuzz.sh 10

echo "tests: $passed passed, $failed failed"
