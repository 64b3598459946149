#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the native core under the sanitizers,
# the Windows build under Wine, and the 32-bit release build.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh

echo "== native: build and test (AddressSanitizer, UBSan)"
cmake --preset native >/dev/null
cmake --build --preset native
ctest --preset native

echo "== win64: build and test under Wine"
cmake --preset win64 >/dev/null
cmake --build --preset win64
source scripts/wine-env.sh
wine_env_start
trap wine_env_stop EXIT
ctest --preset win64
# The layout again at 150 % and 200 %: the prefix's DPI applies to each new process.
for dpi in 144 192; do
    echo "== win64: layout tests at $dpi DPI"
    as_wine_user wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f
    SHELLFORGE_TEST_DPI=$dpi ctest --preset win64 -R Dpi
done
wine_env_stop
trap - EXIT

echo "== release: both .exe files, stripped, with their imports checked"
bash scripts/release.sh

echo "== fuzz: short bounded runs"
bash scripts/fuzz.sh 10
