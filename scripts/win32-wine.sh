#!/usr/bin/env bash
# Runs the 32-bit build's test programs, then the 32-bit release once, under 32-bit Wine.
# Debian 12's wine32 in a root of its own under build/win32-wine (kept for the next run), its i386
# code run by qemu's user-mode emulator. Needs root, build/win32 and dist/ (scripts/release.sh).
# Closes with "win32 wine: N passed, N failed, N skipped". Leaves no mount, no process and no
# binfmt entry behind.
set -euo pipefail
cd "$(dirname "$0")/.."

# Every mount is made in a namespace of our own, so none outlives us, even if we are killed.
if [ -z "${SHELLFORGE_WIN32_NAMESPACE:-}" ]; then
    SHELLFORGE_WIN32_NAMESPACE=1 exec unshare --mount --propagation private bash "$0" "$@"
fi

source scripts/lib/win32-chroot.sh
version=$(sed -n 's/^#define SHELLFORGE_VERSION_STRING "\(.*\)"/\1/p' resources/version.h)
release=$PWD/dist/Shellforge-$version-win32.exe
tests=$PWD/build/win32/tests/windows
for program in "$tests"/{core,gui,model}_tests.exe "$release"; do
    if [ ! -f "$program" ]; then
        echo "missing $program: build win32 and run scripts/release.sh first" >&2
        exit 1
    fi
done

trap win32_root_stop EXIT
trap 'exit 130' INT TERM HUP

win32_root_start
# The GUI tests start build/win32/Shellforge.exe too.
wine_root_bind "$PWD/build/win32" "$(dirname "$release")"
wine_root_bind_states
wine_root_display_start
# A 64-bit prefix: 64-bit Windows runs 32-bit programs too (WoW64), and so do our users' Wines.
# Debian's wine starts its i386 loader first; the prefix's own 64-bit programs need no qemu.
wine_root_prefix_start /usr/lib/wine/wine64

for name in core_tests gui_tests model_tests; do
    wine_root_run_program "win32: $name under 32-bit Wine" wine "$tests/$name.exe"
done

# The release as a user starts it: its main window must show.
echo "== win32: the release, $(basename "$release")"
as_nobody wine "$release" >/dev/null 2>&1 &
shown=""
for _ in $(seq 120); do
    if xdotool search --onlyvisible --name '^Shellforge' >/dev/null 2>&1; then
        shown=1
        break
    fi
    sleep 0.5
done
if [ -n "$shown" ]; then
    echo "its window shows: $(xdotool search --onlyvisible --name '^Shellforge' getwindowname |
        head -n 1)"
    passed=$((passed + 1))
else
    echo "its window did not show within 60 s"
    failed=$((failed + 1))
fi

echo "win32 wine: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
