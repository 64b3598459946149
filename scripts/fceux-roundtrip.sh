#!/usr/bin/env bash
# The round trip through the real FCEUX: its states of our test program, edited, then loaded again.
# Our test program makes FCEUX write an uncompressed state (a Lua save) and a compressed one (its
# own save on exit), the editor's GUI test edits both under Wine, and FCEUX loads each edited
# state, whose 2 KiB of RAM must then be exactly what the test expects.
# Usage: fceux-roundtrip.sh [WIN64_BUILD_DIR]. Run inside the Wine environment of
# scripts/lib/wine-env.sh, or it starts its own. Ends with "fceux round trip: N passed, N failed",
# one count per state.
# SHELLFORGE_EXAMPLES_DIR=DIR also copies each state FCEUX saved, before the edit, into DIR:
# fceux-uncompressed.fc2 and fceux-compressed.fc1 (scripts/make-examples.sh uses them).
set -euo pipefail
examples=${SHELLFORGE_EXAMPLES_DIR:+$(realpath -m "$SHELLFORGE_EXAMPLES_DIR")}
cd "$(dirname "$0")/.."
root=$PWD
build=$(realpath "${1:-build/win64}")
fceux=/usr/games/fceux
gui_tests=$build/tests/windows/gui_tests.exe
[ -x "$fceux" ] || { echo "FCEUX is missing: run scripts/deps.sh" >&2; exit 2; }
[ -f "$gui_tests" ] || { echo "$gui_tests is missing: build the win64 preset first" >&2; exit 2; }

own_wine=""
if [ -z "${WINEPREFIX:-}" ]; then
    source scripts/lib/wine-env.sh
    wine_env_start
    own_wine=1
fi
work=$(mktemp -d /tmp/shellforge-fceux.XXXXXX)
cleanup() {
    rm -rf "$work"
    if [ -n "$own_wine" ]; then wine_env_stop; fi
}
trap cleanup EXIT
# The Wine test runs as the prefix's owner and writes its expectations beside the states.
[ -n "${SHELLFORGE_WINE_USER:-}" ] && chown "$SHELLFORGE_WINE_USER" "$work"

source scripts/lib/roundtrip-common.sh

# Runs FCEUX on our program with a Lua script, in a home of its own (given), bounded in time:
# emu.exit() can hang, and FCEUX ignores SIGTERM then.
run_fceux() {
    local home=$1 script=$2 ram=$3
    HOME=$home QT_QPA_PLATFORM=xcb SHELLFORGE_LUA_DIR=$root/tests/fceux SHELLFORGE_RAM=$ram \
        timeout -k 5 90 "$fceux" --loadlua "$root/tests/fceux/$script" "$work/ramfill.nes" \
        >"$home/fceux.log" 2>&1 ||
        { echo "FCEUX failed or timed out running $script; its output:" >&2
          cat "$home/fceux.log" >&2; return 1; }
}

u32_at() { od -An -tu4 -j"$2" -N4 "$1" | tr -d ' '; }

# Checks the 16-byte header; prints "compressed" or "uncompressed", or says what is wrong.
state_kind() {
    local file=$1 size body packed
    size=$(stat -c %s "$file")
    [ "$(head -c 4 "$file")" = FCSX ] || { echo "$file does not begin with FCSX" >&2; return 1; }
    body=$(u32_at "$file" 4)
    packed=$(u32_at "$file" 12)
    if [ "$packed" = 4294967295 ]; then
        [ "$size" -eq $((16 + body)) ] ||
            { echo "$file: $size bytes, but a header and a body of $body make $((16 + body))" >&2; return 1; }
        echo uncompressed
    else
        [ "$size" -eq $((16 + packed)) ] ||
            { echo "$file: $size bytes, but a header and $packed compressed make $((16 + packed))" >&2; return 1; }
        echo compressed
    fi
}

describe() {
    echo "  $(basename "$1"): $(stat -c %s "$1") bytes, body $(u32_at "$1" 4) bytes," \
        "compressed size field $(printf '0x%08X' "$(u32_at "$1" 12)"), FCEUX version $(u32_at "$1" 8)"
}

echo "== FCEUX: build the test program"
ca65 -o "$work/ramfill.o" tests/fceux/ramfill.s
ld65 -C tests/fceux/nrom.cfg -o "$work/ramfill.nes" "$work/ramfill.o"

echo "== FCEUX: save both kinds of state"
start=$EPOCHREALTIME
mkdir -p "$work/save/.fceux"
echo "SDL.AutoSaveState = 1" >"$work/save/.fceux/fceux.cfg"
run_fceux "$work/save" save.lua "$work/saved.ram"
echo "  FCEUX saved them in $(seconds_since "$start") s"
mkdir "$work/states"
cp "$work/save/.fceux/fcs/ramfill.fc2" "$work/states/uncompressed.fc2"
cp "$work/save/.fceux/fcs/ramfill.fc1" "$work/states/compressed.fc1"
for kind in uncompressed compressed; do
    state=$(echo "$work/states/$kind".fc?)
    describe "$state"
    got=$(state_kind "$state")
    [ "$got" = "$kind" ] || { echo "FCEUX wrote a $got state where a $kind one was expected" >&2; exit 1; }
    cp "$work/saved.ram" "$state.ram"
    if [ -n "$examples" ]; then
        mkdir -p "$examples"
        cp "$state" "$examples/fceux-$(basename "$state")"
    fi
done
[ -n "${SHELLFORGE_WINE_USER:-}" ] && chown -R "$SHELLFORGE_WINE_USER" "$work/states"

echo "== FCEUX: edit both states in the editor under Wine"
winpath() { echo "Z:${1//\//\\}"; }
start=$EPOCHREALTIME
gui_status=0
# 3 is "FCEUX Save State" in the open dialog.
SHELLFORGE_ROUNDTRIP_STATES="3|$(winpath "$work/states/uncompressed.fc2");3|$(winpath "$work/states/compressed.fc1")" \
    bash scripts/lib/wine-run "$gui_tests" --gtest_filter='EmulatorRoundTripTest.*' | tr -d '\r' ||
    gui_status=$?
echo "  the editor took $(seconds_since "$start") s"

passed=0
failed=0
for kind in uncompressed compressed; do
    state=$(echo "$work/states/$kind".fc?)
    echo "== FCEUX: load the edited $kind state"
    if [ "$gui_status" -ne 0 ] || [ ! -f "$state.expected" ]; then
        echo "FAILED: $kind: the editor's test failed, so FCEUX has nothing to check"
        failed=$((failed + 1))
        continue
    fi
    describe "$state"
    if ! got=$(state_kind "$state") || [ "$got" != "$kind" ]; then
        echo "FAILED: $kind: the edited state is no longer a valid $kind FCEUX state"
        failed=$((failed + 1))
        continue
    fi
    home=$work/load-$kind
    mkdir -p "$home/.fceux/fcs"
    cp "$state" "$home/.fceux/fcs/ramfill.fc3"
    start=$EPOCHREALTIME
    if ! run_fceux "$home" load.lua "$work/loaded-$kind.ram"; then
        failed=$((failed + 1))
        continue
    fi
    echo "  FCEUX loaded it in $(seconds_since "$start") s"
    edited=$(cmp -l "$state.ram" "$state.expected" | wc -l || true)
    if cmp -s "$state.expected" "$work/loaded-$kind.ram"; then
        echo "  all 2048 bytes of RAM are as expected: $edited edited, the rest unchanged"
        # In place: as many bytes of the file changed as of RAM, so nothing outside the RAM did.
        if [ "$kind" = uncompressed ]; then
            changed=$(cmp -l "$work/save/.fceux/fcs/ramfill.fc2" "$state" | wc -l || true)
            if [ "$changed" -ne "$edited" ]; then
                echo "FAILED: $kind: $changed bytes of the file changed for $edited bytes of RAM"
                failed=$((failed + 1))
                continue
            fi
        fi
        passed=$((passed + 1))
    else
        echo "FAILED: $kind: $(cmp -l "$state.expected" "$work/loaded-$kind.ram" | wc -l) of 2048 RAM" \
            "bytes are not what the edits should give (address: expected, loaded; at most 20):"
        cmp -l "$state.expected" "$work/loaded-$kind.ram" | head -n 20 |
            while read -r offset want got; do
                printf '  $%03X: %3d, %3d\n' $((offset - 1)) $((8#$want)) $((8#$got))
            done || true
        failed=$((failed + 1))
    fi
done

echo "fceux round trip: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
