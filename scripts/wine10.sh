#!/usr/bin/env bash
# Runs the 64-bit build's test programs under Wine 10, in a Debian 13 root of its own.
# Debian 13's wine64 under build/wine10 (kept for the next run), as the host's Wine 8 runs them.
# Needs root and build/win64. Closes with "wine10: N passed, N failed, N skipped". Leaves no mount
# and no process behind.
set -euo pipefail
cd "$(dirname "$0")/.."

# Every mount is made in a namespace of our own, so none outlives us, even if we are killed.
if [ -z "${SHELLFORGE_WINE10_NAMESPACE:-}" ]; then
    SHELLFORGE_WINE10_NAMESPACE=1 exec unshare --mount --propagation private bash "$0" "$@"
fi

source scripts/lib/wine-root.sh
wine_root=$PWD/build/wine10/root
wine_root_suite=trixie
wine_root_suites="trixie trixie-updates"
wine_root_recipe="trixie minbase; wine wine64 fonts-liberation"
# 64-bit only: no i386 architecture, so no qemu either.
wine_root_install() {
    wine_root_run apt-get install -y -qq --no-install-recommends \
        wine wine64 fonts-liberation >/dev/null
}

tests=$PWD/build/win64/tests/windows
for program in "$tests"/{core,gui,model}_tests.exe; do
    if [ ! -f "$program" ]; then
        echo "missing $program: build win64 first" >&2
        exit 1
    fi
done

trap wine_root_stop EXIT
trap 'exit 130' INT TERM HUP

wine_root_start
# The GUI tests start build/win64/Shellforge.exe too.
wine_root_bind "$PWD/build/win64"
wine_root_bind_states
wine_root_display_start
wine_root_prefix_start /usr/lib/wine/wine64
echo "Wine in the root: $(as_nobody wine --version)"

for name in core_tests gui_tests model_tests; do
    wine_root_run_program "wine10: $name under Wine 10" wine "$tests/$name.exe"
done
# The layout again at 150 % and 200 %, as on the host: Wine 10's title bar is taller than Wine 8's,
# and the layout must follow the frame it measures at each DPI.
for dpi in 144 192; do
    as_nobody wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f \
        >/dev/null 2>&1
    wine_root_run_program "wine10: the layout tests at $dpi DPI" \
        env SHELLFORGE_TEST_DPI="$dpi" wine "$tests/gui_tests.exe" --gtest_filter='*Dpi*'
done

echo "wine10: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
