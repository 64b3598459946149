#!/usr/bin/env bash
# The round trip through the real FCEUmm, as web players run it: EmulatorJS (RetroArch and FCEUmm
# in WebAssembly, from npm) in Debian's Chromium, headless, its pages served on 127.0.0.1 only.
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
# Run inside the Wine environment of scripts/wine-env.sh, or it starts its own. Ends with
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

seconds_since() { echo "$1 $EPOCHREALTIME" | awk '{ printf "%.1f", $2 - $1 }'; }

# EmulatorJS and its FCEUmm core from npm (--omit=optional: it would bring every core, over
# 300 MB), and playwright-core to drive Chromium; 1.59 runs on Node 18 (Debian 12's) and later.
npm_dir=$root/build/emulatorjs
npm_packages=(@emulatorjs/emulatorjs@4.2.3 @emulatorjs/core-fceumm@4.2.3 playwright-core@1.59.1)
installed() {
    local package
    for package in "${npm_packages[@]}"; do
        [ "$(node -p "require('$npm_dir/node_modules/${package%@*}/package.json').version" 2>/dev/null)" = \
            "${package##*@}" ] || return 1
    done
}
if ! installed; then
    echo "== EmulatorJS: install ${npm_packages[*]} into build/emulatorjs"
    start=$EPOCHREALTIME
    mkdir -p "$npm_dir"
    timeout 600 npm install --prefix "$npm_dir" --no-audit --no-fund --no-save --omit=optional --silent \
        "${npm_packages[@]}"
    echo "  installed in $(seconds_since "$start") s, $(du -sh "$npm_dir" | cut -f1)"
fi

own_wine=""
if [ "$editor" = gui ] && [ -z "${WINEPREFIX:-}" ]; then
    start=$EPOCHREALTIME
    source scripts/wine-env.sh
    wine_env_start
    own_wine=1
    echo "  Wine started in $(seconds_since "$start") s"
fi
# The round trip's own time: without the install and without starting Wine.
begun=$EPOCHREALTIME
work=$(mktemp -d /tmp/shellforge-emulatorjs.XXXXXX)
cleanup() {
    rm -rf "$work"
    if [ -n "$own_wine" ]; then wine_env_stop; fi
}
trap cleanup EXIT

state_tool() { node "$root/tests/emulatorjs/fceumm-state.cjs" "$@"; }
# Chromium and EmulatorJS keep to a deadline of their own; this bounds the rest.
emulatorjs() {
    timeout -k 5 120 node "$root/tests/emulatorjs/emulatorjs.cjs" "$npm_dir" "$work/ramfill.nes" "$@"
}

echo "== EmulatorJS: build the test program"
ca65 -o "$work/ramfill.o" tests/fceux/ramfill.s
ld65 -C tests/fceux/nrom.cfg -o "$work/ramfill.nes" "$work/ramfill.o"

echo "== EmulatorJS: run our program in Chromium and save a state"
start=$EPOCHREALTIME
mkdir "$work/states"
states=$work/states
emulatorjs save "$states/emulatorjs.state"
echo "  EmulatorJS saved it in $(seconds_since "$start") s"
if [ -n "${SHELLFORGE_EXAMPLES_DIR:-}" ]; then
    mkdir -p "$SHELLFORGE_EXAMPLES_DIR"
    cp "$states/emulatorjs.state" "$SHELLFORGE_EXAMPLES_DIR/emulatorjs-fceumm.state"
    echo "  kept a copy as $SHELLFORGE_EXAMPLES_DIR/emulatorjs-fceumm.state"
fi
state_tool core "$states/emulatorjs.state" "$states/core.state1"
state_tool rzip "$states/emulatorjs.state" "$states/packed.state.auto"
names=(emulatorjs.state core.state1 packed.state.auto)

# The RAM our program leaves (tests/fceux/ramfill.s): page p holds its low address byte plus
# p * $35 + $5A, then the weapons, health and amounts of the four characters.
node -e '
const ram = Buffer.alloc(2048, 0);
for (let i = 0; i < 2048; ++i) ram[i] = ((i & 255) + (i >> 8) * 0x35 + 0x5a) & 255;
Buffer.from([2, 0, 4, 1, 0x31, 0x05, 0x7f, 0x62]).copy(ram, 0x73);
Buffer.from([17, 42, 99, 200]).copy(ram, 0xa8);
require("fs").writeFileSync(process.argv[1], ram);' "$work/program.ram"
for name in "${names[@]}"; do
    state=$states/$name
    state_tool ram "$state" "$state.ram"
    cmp -s "$state.ram" "$work/program.ram" ||
        { echo "$name holds other RAM than our program leaves: did EmulatorJS run it?" >&2; exit 1; }
    echo "  $name: $(state_tool info "$state")"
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
        bash scripts/wine-run "$gui_tests" --gtest_filter='EmulatorRoundTripTest.*' |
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
pairs=()
for name in "${names[@]}"; do
    [ -f "$states/$name.expected" ] && pairs+=("$states/$name" "$work/reloaded-$name")
done
if [ ${#pairs[@]} -gt 0 ]; then
    emulatorjs reload "${pairs[@]}" || echo "  EmulatorJS failed on at least one state"
fi
echo "  EmulatorJS took $(seconds_since "$start") s"

# Compares the RAM EmulatorJS loaded with what the edits should give; says what differs.
check_ram() {
    local loaded=$1 expected=$2 quiet=${3:-}
    cmp -s "$expected" "$loaded" && return 0
    [ -n "$quiet" ] && return 1
    echo "  $(cmp -l "$expected" "$loaded" | wc -l) of 2048 RAM bytes are not what the edits" \
        "should give (address: expected, loaded; at most 20):"
    cmp -l "$expected" "$loaded" | head -n 20 |
        while read -r offset want got; do
            printf '  $%03X: %3d, %3d\n' $((offset - 1)) $((8#$want)) $((8#$got))
        done || true
    return 1
}

# Both checks must be able to fail: a wrong byte in the expectation, at the first edited address
# and at the last address of RAM (one the edits leave alone), must each be caught by each.
self_check() {
    local name=$1 loaded=$2 wrong=$work/wrong.expected offset
    for offset in $(cmp -l "$states/$name.ram" "$states/$name.expected" | head -n 1 |
                    awk '{ print $1 - 1 }') 2047; do
        cp "$states/$name.expected" "$wrong"
        bump_byte "$wrong" "$offset"
        if check_ram "$loaded" "$wrong" quiet ||
            state_tool check "$work/saved/$name" "$states/$name" "$wrong" >/dev/null; then
            echo "  the self-check passed with a wrong byte at \$$(printf %03X "$offset"):" \
                "the checks cannot fail"
            return 1
        fi
    done
    # And a byte changed outside the RAM fails the file's check.
    state_tool bump "$states/$name" "$work/bumped"
    if state_tool check "$work/saved/$name" "$work/bumped" "$states/$name.expected" >/dev/null; then
        echo "  the self-check passed with a byte changed after the RAM: the file's check cannot fail"
        return 1
    fi
    echo "  self-check: a wrong byte is caught by both checks, at an edited address and an unedited one," \
        "and so is a byte changed after the RAM"
}

passed=0
failed=0
for name in "${names[@]}"; do
    state=$states/$name
    echo "== EmulatorJS: check the edited $name"
    # The GUI test writes an expectation only for a state it edited without a fault.
    if [ ! -f "$state.expected" ]; then
        echo "FAILED: $name: the edit failed, so there is nothing to check"
        failed=$((failed + 1))
        continue
    fi
    edited=$(cmp -l "$state.ram" "$state.expected" | wc -l || true)
    if [ "$edited" -eq 0 ]; then
        echo "FAILED: $name: the edits changed no byte of RAM, so a load would prove nothing"
        failed=$((failed + 1))
        continue
    fi
    echo "  $(stat -c %s "$work/saved/$name") bytes before the edit, $(stat -c %s "$state") after:" \
        "$(state_tool info "$state" 2>&1)"
    ok=1
    # Every byte of the file (of what it unpacks to) but the edited RAM is as it was.
    if state_tool check "$work/saved/$name" "$state" "$state.expected"; then
        echo "  the file holds the expected RAM, and every other byte as it was"
    else
        echo "FAILED: $name: the file is not the original with the expected RAM"
        ok=""
    fi
    loaded=$work/reloaded-$name
    if [ ! -f "$loaded" ]; then
        echo "FAILED: $name: EmulatorJS did not load it"
        ok=""
    elif state_tool ram "$loaded" "$loaded.ram" && check_ram "$loaded.ram" "$state.expected"; then
        echo "  EmulatorJS loaded it: all 2048 bytes of RAM are as expected, $edited edited, the rest unchanged"
        self_check "$name" "$loaded.ram" || ok=""
    else
        echo "FAILED: $name: EmulatorJS loaded other RAM than the edits give"
        ok=""
    fi
    if [ -n "$ok" ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
    fi
done

if [ "$editor_status" -ne 0 ] && [ "$failed" -eq 0 ]; then
    echo "FAILED: the edits failed (status $editor_status), though every state was checked"
    failed=$((failed + 1))
fi
echo "  the round trip took $(seconds_since "$begun") s"
echo "emulatorjs round trip: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
