#!/usr/bin/env bash
# Runs the 32-bit build's test programs, then the 32-bit release once, under 32-bit Wine: Debian
# 12's wine32 in a root of its own under build/win32-wine (kept for the next run), its i386 code
# run by qemu's user-mode emulator. Needs root, build/win32 and dist/ (scripts/release.sh).
# Closes with "win32 wine: N passed, N failed, N skipped". Leaves no mount, no process and no
# binfmt entry behind.
set -euo pipefail
cd "$(dirname "$0")/.."

# Every mount is made in a namespace of our own, so none outlives us, even if we are killed.
if [ -z "${SHELLFORGE_WIN32_NAMESPACE:-}" ]; then
    SHELLFORGE_WIN32_NAMESPACE=1 exec unshare --mount --propagation private bash "$0" "$@"
fi

source scripts/win32-chroot.sh
version=$(sed -n 's/^#define SHELLFORGE_VERSION_STRING "\(.*\)"/\1/p' resources/version.h)
release=$PWD/dist/Shellforge-$version-win32.exe
tests=$PWD/build/win32/tests/windows
for program in "$tests"/{core,gui,model}_tests.exe "$release"; do
    if [ ! -f "$program" ]; then
        echo "missing $program: build win32 and run scripts/release.sh first" >&2
        exit 1
    fi
done

passed=0
failed=0
skipped=0
xvfb_pid=""
home=""
stop() {
    if [ -n "$home" ]; then
        as_nobody wineserver -k >/dev/null 2>&1 || true
        rm -rf "$win32_root$home"
    fi
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
    win32_root_stop
}
trap stop EXIT
trap 'exit 130' INT TERM HUP

win32_root_start
# The GUI tests start build/win32/Shellforge.exe too.
win32_bind "$PWD/build/win32" "$(dirname "$release")"
# The real states beside the repository, which some tests read where they are there.
samples=$(cd .. && pwd)/shared/samples
[ ! -d "$samples" ] || win32_bind "$samples"

# The X server runs on the host: its abstract socket reaches into the root, and -displayfd takes a
# display number that nobody on the host uses.
fdfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 9>&- &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$fdfile" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$fdfile")
rm -f "$fdfile"

# A 64-bit prefix: 64-bit Windows runs 32-bit programs too (WoW64), and so do our users' Wines.
home=$(mktemp -d "$win32_root/tmp/shellforge-wine32.XXXXXX")
home=${home#"$win32_root"}
chown nobody:nogroup "$win32_root$home"
# Inside the root, as nobody with a prefix of its own, so that file permissions bind in the tests.
as_nobody=(chroot "$win32_root" setpriv --reuid=nobody --regid=nogroup --clear-groups
    env -i PATH=/usr/bin:/bin LANG=C.UTF-8 HOME="$home" TMPDIR="$home" WINEPREFIX="$home/prefix"
    WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY="$DISPLAY")
# None of them keeps the root's lock (fd 9), should one outlive us.
as_nobody() { "${as_nobody[@]}" "$@" </dev/null 9>&-; }
echo "Making a Wine prefix on display $DISPLAY"
start=$SECONDS
# Debian's wine starts its i386 loader first; the prefix's own 64-bit programs need no qemu.
wine64=/usr/lib/wine/wine64
as_nobody $wine64 wineboot -i >/dev/null 2>&1
as_nobody wineserver -w
# No window manager: a virtual desktop spares every GUI process a 2 s wait for one.
as_nobody $wine64 reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
as_nobody $wine64 reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f \
    >/dev/null 2>&1
as_nobody wineserver -w
as_nobody wineserver -p
as_nobody $wine64 cmd /c exit >/dev/null 2>&1
echo "the prefix: $((SECONDS - start)) s"

# A whole test program, counted from GoogleTest's closing lines; one that ends without them fails.
run_program() {
    local name=$1 out status=0 start=$SECONDS
    out=$(mktemp)
    echo "== win32: $name under 32-bit Wine"
    # In the background, so that a signal reaches our trap at once, which then ends the program.
    timeout 1200 "${as_nobody[@]}" wine "$tests/$name.exe" </dev/null 9>&- 2>&1 | tee "$out" &
    wait $! || status=$?
    local ran ok skip
    ran=$(sed -nE 's/^\[==========\] ([0-9]+) tests? from .* ran\..*/\1/p' "$out" | tail -n 1)
    ok=$(sed -nE 's/^\[  PASSED  \] ([0-9]+) tests?\..*/\1/p' "$out" | tail -n 1)
    skip=$(sed -nE 's/^\[  SKIPPED \] ([0-9]+) tests?[.,].*/\1/p' "$out" | tail -n 1)
    rm -f "$out"
    echo "$name: $((SECONDS - start)) s"
    if [ -z "$ran" ]; then
        echo "$name ended without its summary (exit $status)"
        failed=$((failed + 1))
        return
    fi
    local bad=$((ran - ${ok:-0} - ${skip:-0}))
    # A program that fails after its last test (a crash on exit) fails too.
    [ "$bad" -gt 0 ] || [ "$status" -eq 0 ] || bad=1
    passed=$((passed + ${ok:-0}))
    skipped=$((skipped + ${skip:-0}))
    failed=$((failed + bad))
}

for name in core_tests gui_tests model_tests; do
    run_program "$name"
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
