#!/usr/bin/env bash
# The round trip through the real FCEUmm as web players run it: EmulatorJS in headless Chromium.
# EmulatorJS (RetroArch and FCEUmm in WebAssembly, from npm) runs in Debian's Chromium, its pages
# served on 127.0.0.1 only.
# Our test program (tests/fceux/ramfill.s) runs in it and EmulatorJS saves a state as its Save
# State button downloads it; from that come three states:
#   emulatorjs.state   RASTATE, as EmulatorJS gives it;
#   core.state1        FCEUmm's bytes alone (RASTATE's MEM block);
#   packed.state.auto  RZIP around the RASTATE, packed as RetroArch 1.14 packs its states.
# Beside each lies ".ram", its 2 KiB of RAM. The editor's GUI test edits each under Wine and writes
# ".expected"; then every other byte of the file (of what an RZIP file unpacks to) must be as it
# was, and EmulatorJS must load it: it restarts the program, loads the edited state, runs a few
# frames and saves again, and the RAM of that save must be exactly the expected. EmulatorJS has no
# call to read RAM; our program never writes RAM after its start, so the save holds what the load
# gave. tests/emulatorjs/fceumm-state.cjs reads the states, apart from the editor's code.
# Usage: emulatorjs-roundtrip.sh [--simulate-editor] [WIN64_BUILD_DIR]
#   --simulate-editor  make the edits with fceumm-state.cjs instead of the editor, to check the
#                      harness itself; needs neither Wine nor a build.
# SHELLFORGE_ROUNDTRIP_WRONG_EDIT=1 makes every expectation wrong by one byte: all must fail.
# SHELLFORGE_EXAMPLES_DIR=DIR keeps a copy of EmulatorJS's unedited state there, as
# DIR/emulatorjs-fceumm.state.
# Run inside the Wine environment of scripts/lib/wine-env.sh, or it starts its own. Ends with
# "emulatorjs round trip: N passed, N failed", one count per state.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

editor=gui
if [ "${1:-}" = --simulate-editor ]; then
    editor=simulate
    shift
fi
build=$(realpath -m "${1:-build/win64}")
gui_tests=$build/tests/windows/gui_tests.exe
filter_index=5 # "RetroArch Save State" in the open dialog
for tool in chromium node npm ca65 ld65; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/deps.sh" >&2; exit 2; }
done
if [ "$editor" = gui ] && [ ! -f "$gui_tests" ]; then
    echo "$gui_tests is missing: build the win64 preset first" >&2
    exit 2
fi

source scripts/lib/roundtrip-common.sh

# EmulatorJS and its FCEUmm core from npm, and playwright-core to drive Chromium; 1.59 runs on
# Node 18 (Debian 12's) and later.
source scripts/lib/npm-pinned.sh
npm_dir=$root/build/emulatorjs
npm_pinned "$npm_dir" @emulatorjs/emulatorjs@4.2.3 @emulatorjs/core-fceumm@4.2.3 playwright-core@1.59.1

own_wine=""
if [ "$editor" = gui ] && [ -z "${WINEPREFIX:-}" ]; then
    start=$EPOCHREALTIME
    source scripts/lib/wine-env.sh
    wine_env_start
    own_wine=1
    echo "  Wine started in $(seconds_since "$start") s"
fi
# The round trip's own time: without the install and without starting Wine.
begun=$EPOCHREALTIME
work=$(mktemp -d /tmp/shellforge-emulatorjs.XXXXXX)
emulatorjs_pid=""
cleanup() {
    # EmulatorJS ends when its commands do; if it does not, its timeout is told to end it now.
    if [ -n "$emulatorjs_pid" ]; then
        [ -z "${emulatorjs_in:-}" ] || exec {emulatorjs_in}>&-
        sleep 0.5
        kill "$emulatorjs_pid" 2>/dev/null || true
        wait "$emulatorjs_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
    if [ -n "$own_wine" ]; then wine_env_stop; fi
}
trap cleanup EXIT
# A write to EmulatorJS after it has stopped must fail the command, not end this script.
trap '' PIPE

state_tool() { node "$root/tests/emulatorjs/fceumm-state.cjs" "$@"; }

echo "== EmulatorJS: build the test program"
mkdir "$work/game"
ca65 -o "$work/ramfill.o" tests/fceux/ramfill.s
ld65 -C tests/fceux/nrom.cfg -o "$work/game/ramfill.nes" "$work/ramfill.o"

# One EmulatorJS for the whole round trip, told what to do on its stdin
# (tests/emulatorjs/emulatorjs.cjs); it bounds each step itself, and timeout bounds it all.
echo "== EmulatorJS: start our program in Chromium"
mkfifo "$work/to-emulatorjs" "$work/from-emulatorjs"
timeout -k 5 900 node "$root/tests/emulatorjs/emulatorjs.cjs" "$npm_dir" "$work/game/ramfill.nes" \
    <"$work/to-emulatorjs" >"$work/from-emulatorjs" 2>&1 &
emulatorjs_pid=$!
exec {emulatorjs_in}>"$work/to-emulatorjs" {emulatorjs_out}<"$work/from-emulatorjs"
# Shows EmulatorJS's lines up to its answer: true for "ok" (or "ready"), false for "failed: ...".
answer() {
    local line
    while IFS= read -r -t 120 line <&"$emulatorjs_out"; do
        case $line in
            ok | ready) return 0 ;;
            failed:*) echo "  EmulatorJS failed: ${line#failed: }"; return 1 ;;
            *) echo "$line" ;;
        esac
    done
    echo "  EmulatorJS stopped or said nothing for 120 s"
    return 1
}
# Sends one command, its fields split by tabs.
ask_emulatorjs() {
    local IFS=$'\t'
    printf '%s\n' "$*" 1>&"$emulatorjs_in" 2>/dev/null || { echo "  EmulatorJS has stopped"; return 1; }
    answer
}
start=$EPOCHREALTIME
answer || { echo "EmulatorJS did not start our program" >&2; exit 1; }

echo "== EmulatorJS: save a state"
mkdir "$work/states"
states=$work/states
ask_emulatorjs save "$states/emulatorjs.state" || exit 1
echo "  EmulatorJS started and saved it in $(seconds_since "$start") s"
if [ -n "${SHELLFORGE_EXAMPLES_DIR:-}" ]; then
    mkdir -p "$SHELLFORGE_EXAMPLES_DIR"
    cp "$states/emulatorjs.state" "$SHELLFORGE_EXAMPLES_DIR/emulatorjs-fceumm.state"
    echo "  kept a copy as $SHELLFORGE_EXAMPLES_DIR/emulatorjs-fceumm.state"
fi
state_tool forms "$states/emulatorjs.state" "$states/core.state1" "$states/packed.state.auto"
names=(emulatorjs.state core.state1 packed.state.auto)

# The RAM our program leaves (tests/fceux/ramfill.s).
state_tool program-ram "$work/program.ram"
for name in "${names[@]}"; do
    state=$states/$name
    echo "  $name: $(state_tool info "$state" "$state.ram")"
    cmp -s "$state.ram" "$work/program.ram" ||
        { echo "$name holds other RAM than our program leaves: did EmulatorJS run it?" >&2; exit 1; }
done
cp -r "$states" "$work/saved"
[ -n "${SHELLFORGE_WINE_USER:-}" ] && chown -R "$SHELLFORGE_WINE_USER" "$work" "$states"

# --- editing ---------------------------------------------------------------------------------

winpath() { echo "Z:${1//\//\\}"; }
start=$EPOCHREALTIME
editor_status=0
if [ "$editor" = gui ]; then
    echo "== EmulatorJS: edit the states in the editor under Wine"
    list=""
    for name in "${names[@]}"; do
        list+="${list:+;}$filter_index|$(winpath "$states/$name")"
    done
    SHELLFORGE_ROUNDTRIP_STATES=$list \
        bash scripts/lib/wine-run "$gui_tests" --gtest_filter='EmulatorRoundTripTest.*' |
        tr -d '\r' || editor_status=$?
else
    echo "== EmulatorJS: edit the states without the editor (--simulate-editor)"
    for name in "${names[@]}"; do
        state_tool simulate "$states/$name" "$states/$name.expected" || editor_status=$?
    done
fi
echo "  the edits took $(seconds_since "$start") s"

# Adds one to the byte at an offset of a file.
bump_byte() {
    local file=$1 offset=$2 value
    value=$(od -An -tu1 -j"$offset" -N1 "$file" | tr -d ' ')
    printf '%b' "\\0$(printf %03o $(((value + 1) % 256)))" |
        dd of="$file" bs=1 seek="$offset" conv=notrunc status=none
}

# SHELLFORGE_ROUNDTRIP_WRONG_EDIT=1 gives each expectation one wrong byte, as a faulty edit of
# Leonardo's amount would: then every state must fail each check.
if [ -n "${SHELLFORGE_ROUNDTRIP_WRONG_EDIT:-}" ]; then
    echo "  SHELLFORGE_ROUNDTRIP_WRONG_EDIT: Leonardo's amount is expected one higher than edited"
    for expected in "$states"/*.expected; do
        [ -f "$expected" ] && bump_byte "$expected" $((0xA8))
    done
fi

# --- loading and checking --------------------------------------------------------------------

echo "== EmulatorJS: load each edited state, run a few frames and save again"
start=$EPOCHREALTIME
for name in "${names[@]}"; do
    if [ -f "$states/$name.expected" ]; then
        ask_emulatorjs load "$states/$name" "$work/reloaded-$name" || true
    fi
done
exec {emulatorjs_in}>&-
wait "$emulatorjs_pid" || echo "  EmulatorJS ended with status $?"
emulatorjs_pid=""
echo "  EmulatorJS took $(seconds_since "$start") s"

passed=0
failed=0
for name in "${names[@]}"; do
    echo "== EmulatorJS: check the edited $name"
    # The GUI test writes an expectation only for a state it edited without a fault.
    if [ ! -f "$states/$name.expected" ]; then
        echo "FAILED: $name: the edit failed, so there is nothing to check"
        failed=$((failed + 1))
    elif state_tool verify "$work/saved/$name" "$states/$name" "$states/$name.expected" \
        "$work/reloaded-$name"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
    fi
done

roundtrip_end emulatorjs "$begun"
