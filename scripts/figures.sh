#!/usr/bin/env bash
# Prints Shellforge's start-up figures and .exe sizes beside those of a bare Win32 window.
# The start-up time, memory, loaded DLLs and sizes, beside the bare window's, built with the same
# toolchain and flags, and then the two ratios. Timed under Wine from outside the process, by
# tools/StartupTimer: from CreateProcess to the main window being visible.
# Usage: scripts/figures.sh [--busy] [--parts] [runs]   (default 7 runs; the figures are medians)
#   --busy keeps one CPU busy meanwhile. In a virtual machine an idle CPU is slow to wake, and
#   every one of Wine's many round trips to its server pays for that: start-up there can take
#   three times as long as on a machine that is doing something else.
#   --parts also times the bare window with common controls 6 and Shellforge's manifest, which
#   splits the difference into what comctl32 costs and what Shellforge's own windows cost.
set -euo pipefail
cd "$(dirname "$0")/.."
busy=""
parts=""
while [ "${1:-}" = --busy ] || [ "${1:-}" = --parts ]; do
    [ "$1" = --busy ] && busy=1
    [ "$1" = --parts ] && parts=1
    shift
done
runs=${1:-7}

bash scripts/deps.sh
for preset in win64 win32; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" --target Shellforge BareWindow BareWindowComctl StartupTimer >/dev/null
done

results=$(mktemp)
dlls=$(mktemp)
stripped=$(mktemp)
spinner=""
source scripts/lib/wine-env.sh
wine_env_start
trap 'rm -f "$results" "$dlls" "$stripped"; [ -n "$spinner" ] && kill "$spinner"; wine_env_stop' EXIT
if [ -n "$busy" ]; then
    while :; do :; done &
    spinner=$!
fi

# Wine's Z: drive is the Unix root.
windows_path() { echo "Z:$(realpath "$1" | sed 's|/|\\|g')"; }
timer=build/win64/tools/StartupTimer.exe
shellforge=$(windows_path build/win64/Shellforge.exe)
bare=$(windows_path build/win64/tools/BareWindow.exe)
comctl=$(windows_path build/win64/tools/BareWindowComctl.exe)

time_once() { # name, window class, program
    local out line
    out=$(scripts/lib/wine-run "$timer" "$2" "$3" 2>&1 | tr -d '\r')
    line=$(echo "$out" | grep '^startup_ms ') || {
        echo "StartupTimer failed for $1: $out" >&2
        exit 1
    }
    echo "$1 $line" >>"$results"
    echo "$out" | sed -n "s/^dlls_/$1 /p" >>"$dlls"
}

# One run each to warm the disk cache and the fresh prefix; not counted.
time_once warmup ShellforgeForm "$shellforge"
time_once warmup ShellforgeBareWindow "$bare"
# Alternated, so that a slow moment of the machine falls on both.
for _ in $(seq "$runs"); do
    time_once shellforge ShellforgeForm "$shellforge"
    time_once bare ShellforgeBareWindow "$bare"
    [ -z "$parts" ] || time_once comctl ShellforgeBareWindow "$comctl"
done

# The median of field (name, field number) over the counted runs.
median() {
    awk -v name="$1" -v field="$2" '$1 == name { print $field }' "$results" | sort -g |
        awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
runs_of() {
    awk -v name="$1" '$1 == name { printf "%s%.1f", sep, $3; sep = " " }' "$results"
}

# Fields: name startup_ms <ms> peak_working_set_kib <kib> peak_pagefile_kib <kib>
s_ms=$(median shellforge 3)
b_ms=$(median bare 3)
echo
echo "Start-up to the main window shown, under Wine (win64 builds, median of $runs runs$([ -n "$busy" ] && echo ', one CPU kept busy')):"
printf '  %-12s %8.1f ms   (runs: %s)\n' Shellforge "$s_ms" "$(runs_of shellforge)"
printf '  %-12s %8.1f ms   (runs: %s)\n' "bare window" "$b_ms" "$(runs_of bare)"
if [ -n "$parts" ]; then
    c_ms=$(median comctl 3)
    printf '  %-12s %8.1f ms   (runs: %s)\n' "bare+comctl6" "$c_ms" "$(runs_of comctl)"
fi
echo
echo "Peak memory once the window is up and idle (median):"
printf '  %-12s working set %7d KiB   committed %7d KiB\n' Shellforge \
    "$(median shellforge 5)" "$(median shellforge 7)"
printf '  %-12s working set %7d KiB   committed %7d KiB\n' "bare window" \
    "$(median bare 5)" "$(median bare 7)"
if [ -n "$parts" ]; then
    printf '  %-12s working set %7d KiB   committed %7d KiB\n' "bare+comctl6" \
        "$(median comctl 5)" "$(median comctl 7)"
    echo
    echo "What each part costs, over the bare window (medians):"
    awk -v s="$s_ms" -v b="$b_ms" -v c="$c_ms" -v sw="$(median shellforge 5)" \
        -v bw="$(median bare 5)" -v cw="$(median comctl 5)" 'BEGIN {
        printf "  common controls 6 and the manifest  %+7.1f ms  %+6d KiB\n", c - b, cw - bw
        printf "  Shellforge'"'"'s own windows and code   %+7.1f ms  %+6d KiB\n", s - c, sw - cw }'
fi
echo
# The DLLs of the last counted run; the same every time.
dll_list() { # name, at_show or after_show
    awk -v name="$1" -v when="$2" '$1 == name && $2 == when { $1 = $2 = ""; line = $0 }
        END { sub(/^ +/, "", line); print (line == "" ? "(none)" : line) }' "$dlls" | fold -s -w 88 | sed 's/ *$//' |
        sed 's/^/      /'
}
echo "DLLs loaded when the main window shows, beside the .exe and ntdll, and those loaded after"
echo "it while start-up goes on to idle:"
for name in shellforge bare; do
    label=$([ $name = bare ] && echo "bare window" || echo Shellforge)
    echo "  $label, when shown ($(dll_list $name at_show | wc -w) DLLs):"
    dll_list $name at_show
    echo "  $label, after:"
    dll_list $name after_show
done
echo
# Stripped copies too: a build folder configured before the toolchain file asked the linker to
# strip keeps its old flags, and its .exe files carry their symbols.
echo ".exe sizes, statically linked (as built, and a stripped copy):"
for exe in build/win64/Shellforge.exe build/win32/Shellforge.exe \
    build/win64/tools/BareWindow.exe build/win32/tools/BareWindow.exe; do
    if [ -f "$exe" ]; then
        case $exe in
        build/win64/*) strip=x86_64-w64-mingw32-strip ;;
        *) strip=i686-w64-mingw32-strip ;;
        esac
        "$strip" -o "$stripped" "$exe"
        size=$(stat -c %s "$exe")
        small=$(stat -c %s "$stripped")
        printf '  %-34s %8d bytes (%4d KiB), stripped %8d bytes (%4d KiB)\n' "$exe" "$size" \
            "$((size / 1024))" "$small" "$((small / 1024))"
    fi
done
echo
printf 'start-up ratio %.2f\n' "$(awk -v s="$s_ms" -v b="$b_ms" 'BEGIN { print s / b }')"
printf 'peak working set ratio %.2f\n' \
    "$(awk -v s="$(median shellforge 5)" -v b="$(median bare 5)" 'BEGIN { print s / b }')"
