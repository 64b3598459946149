#!/usr/bin/env bash
# The round trip through the real Mednafen: its states of our test program, edited, loaded again.
# Our test program makes Mednafen save a gzip state (its default) and a plain one
# (filesys.state_comp_level -1), the editor edits both, and Mednafen loads each edited state and
# saves it again; the RAM of that save must be exactly what the editor said it wrote. Mednafen has
# no command line for states, so it runs in a display of its own and is driven by keys as a player
# would: a digit picks the slot, F5 saves, F7 loads.
#
# Usage: mednafen-roundtrip.sh [WIN64_BUILD_DIR]
#   The editor's part is EmulatorRoundTripTest in gui_tests.exe under Wine (inside the Wine
#   environment of scripts/lib/wine-env.sh, or one of its own).
# Ends with "mednafen round trip: N passed, N failed", one count per state and one for the
# self-check, which makes sure that a wrong byte of RAM fails the comparison.
# SHELLFORGE_EXAMPLES_DIR=DIR also copies each state Mednafen saved, before the edit, into DIR:
# mednafen-gzip.mc0 and mednafen-plain.mc2 (scripts/make-examples.sh uses them).
set -euo pipefail
examples=${SHELLFORGE_EXAMPLES_DIR:+$(realpath -m "$SHELLFORGE_EXAMPLES_DIR")}
cd "$(dirname "$0")/.."
build=$(realpath -m "${1:-build/win64}")
mednafen=/usr/games/mednafen
gui_tests=$build/tests/windows/gui_tests.exe
filter_index=6 # "Mednafen Save State" in the open dialog
[ -x "$mednafen" ] || { echo "Mednafen is missing: run scripts/deps.sh" >&2; exit 2; }
if [ ! -f "$gui_tests" ]; then
    echo "$gui_tests is missing: build the win64 preset first" >&2
    exit 2
fi

own_wine=""
if [ -z "${WINEPREFIX:-}" ]; then
    source scripts/lib/wine-env.sh
    wine_env_start
    own_wine=1
fi
work=$(mktemp -d /tmp/shellforge-mednafen.XXXXXX)
source scripts/lib/xvfb.sh
display=""
cleanup() {
    xvfb_stop "$display"
    rm -rf "$work"
    if [ -n "$own_wine" ]; then wine_env_stop; fi
}
trap cleanup EXIT
# The Wine test runs as the prefix's owner and writes its expectations beside the states.
[ -n "${SHELLFORGE_WINE_USER:-}" ] && chown "$SHELLFORGE_WINE_USER" "$work"

source scripts/lib/roundtrip-common.sh
script_start=$EPOCHREALTIME

echo "== Mednafen: build the test program and our RAM reader"
ca65 -o "$work/ramfill.o" tests/fceux/ramfill.s
ld65 -C tests/fceux/nrom.cfg -o "$work/ramfill.nes" "$work/ramfill.o"
gcc -O2 -Wall -Wextra -o "$work/mednafen-ram" tests/mednafen/mednafen-ram.c -lz

# Mednafen's keys reach whatever window has the focus: a display of its own keeps Wine's
# windows out of the way.
xvfb_start display 1280x1024x24

# A key held for a few frames: Mednafen looks at the keyboard once a frame.
press() {
    DISPLAY=$display xdotool keydown "$1"
    sleep 0.1
    DISPLAY=$display xdotool keyup "$1"
}

# Waits, for at most the given seconds, until the command succeeds.
wait_for() {
    local seconds=$1
    shift
    local deadline=$((SECONDS + seconds))
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.05
    done
}

# Runs Mednafen on our program in a home of its own (given), presses the keys, and waits for
# the slot file that the last key saves, then quits with F12. Bounded in time throughout.
# Usage: run_mednafen HOME SLOT_FILE_GLOB "KEYS" [MEDNAFEN OPTIONS...]
run_mednafen() {
    local home=$1 slot=$2 keys=$3
    shift 3
    mkdir -p "$home/.mednafen"
    HOME=$home MEDNAFEN_HOME=$home/.mednafen DISPLAY=$display \
        timeout -k 5 60 "$mednafen" -video.driver softfb -sound 0 "$@" "$work/ramfill.nes" \
        >"$home/mednafen.log" 2>&1 &
    local pid=$!
    local status=0
    # Its window is up once it says where it draws.
    if ! wait_for 30 grep -q "Destination Rectangle" "$home/mednafen.log"; then
        echo "Mednafen did not open its window; its output:" >&2
        status=1
    else
        sleep 0.3
        # With no window manager the focus follows the pointer: keep it on Mednafen's window.
        DISPLAY=$display xdotool mousemove 100 100
        # The keys are such that pressing them again does no harm, should one get lost.
        local attempt
        for attempt in 1 2 3; do
            for key in $keys; do press "$key"; done
            if wait_for 10 compgen -G "$home/.mednafen/mcs/$slot" >/dev/null; then
                break
            fi
            [ "$attempt" -lt 3 ] || { echo "Mednafen wrote no $slot; its output:" >&2; status=1; }
        done
        sleep 0.2
    fi
    press F12 2>/dev/null || true
    wait "$pid" || { [ "$status" -ne 0 ] || echo "Mednafen failed or timed out; its output:" >&2; status=1; }
    if grep -qE "State [0-9] (load|save) error" "$home/mednafen.log"; then
        echo "Mednafen reported an error:" >&2
        status=1
    fi
    if [ "$status" -ne 0 ]; then
        sed -n '/Destination Rectangle/,$p' "$home/mednafen.log" >&2
        return 1
    fi
}

describe() {
    "$work/mednafen-ram" unpack "$1" "$work/describe.unpacked"
    local u=$work/describe.unpacked
    local magic kind
    magic=$(head -c 2 "$1" | od -An -tx1 | tr -d ' ')
    kind=plain
    [ "$magic" = 1f8b ] && kind=gzip
    echo "  $(basename "$1"): $kind, $(stat -c %s "$1") bytes, $(stat -c %s "$u") unpacked," \
        "version $(printf '0x%08X' "$(od -An -tu4 -j16 -N4 "$u" | tr -d ' ')")," \
        "preview $(od -An -tu4 -j24 -N4 "$u" | tr -d ' ')x$(od -An -tu4 -j28 -N4 "$u" | tr -d ' ')"
}

echo "== Mednafen: save a gzip state and a plain one"
start=$EPOCHREALTIME
run_mednafen "$work/save-gzip" "ramfill.*.mc0" "0 F5"
run_mednafen "$work/save-plain" "ramfill.*.mc2" "2 F5" -filesys.state_comp_level -1
echo "  Mednafen saved them in $(seconds_since "$start") s"
mkdir "$work/states"
gzip_saved=$(echo "$work"/save-gzip/.mednafen/mcs/ramfill.*.mc0)
plain_saved=$(echo "$work"/save-plain/.mednafen/mcs/ramfill.*.mc2)
# The slot's name: the game's name and the MD5 of its data.
slot_name=$(basename "$gzip_saved" .mc0)
cp "$gzip_saved" "$work/states/gzip.mc0"
cp "$plain_saved" "$work/states/plain.mc2"
kinds=(gzip plain)
for kind in "${kinds[@]}"; do
    state=$(echo "$work/states/$kind".mc?)
    describe "$state"
    "$work/mednafen-ram" ram "$state" "$state.ram"
    cp "$state" "$state.saved"
    if [ -n "$examples" ]; then
        mkdir -p "$examples"
        cp "$state" "$examples/mednafen-$(basename "$state")"
    fi
done
[ "$(head -c 2 "$work/states/gzip.mc0" | od -An -tx1 | tr -d ' ')" = 1f8b ] ||
    { echo "Mednafen's default save is not gzip-compressed" >&2; exit 1; }
[ "$(head -c 8 "$work/states/plain.mc2")" = MDFNSVST ] ||
    { echo "Mednafen's save with compression -1 is not plain" >&2; exit 1; }
cmp -s "$work/states/gzip.mc0.ram" "$work/states/plain.mc2.ram" ||
    { echo "the two saves hold different RAM, though the program never writes it" >&2; exit 1; }
[ -n "${SHELLFORGE_WINE_USER:-}" ] && chown -R "$SHELLFORGE_WINE_USER" "$work/states"

start=$EPOCHREALTIME
editor_status=0
echo "== Mednafen: edit both states in the editor under Wine"
winpath() { echo "Z:${1//\//\\}"; }
list=""
for kind in "${kinds[@]}"; do
    list+="${list:+;}$filter_index|$(winpath "$(echo "$work/states/$kind".mc?)")"
done
SHELLFORGE_ROUNDTRIP_STATES=$list bash scripts/lib/wine-run "$gui_tests" \
    --gtest_filter='EmulatorRoundTripTest.*' | tr -d '\r' || editor_status=$?
echo "  the editor took $(seconds_since "$start") s"

# Compares the RAM Mednafen loaded with the expected; prints what differs. Returns 1 if any.
compare_ram() {
    local expected=$1 loaded=$2 label=$3
    if cmp -s "$expected" "$loaded"; then
        return 0
    fi
    echo "FAILED: $label: $(cmp -l "$expected" "$loaded" | wc -l) of 2048 RAM bytes are not" \
        "what the edits should give (address: expected, loaded; at most 20):"
    cmp -l "$expected" "$loaded" | head -n 20 |
        while read -r offset want got; do
            printf '  $%03X: %3d, %3d\n' $((offset - 1)) $((8#$want)) $((8#$got))
        done || true
    return 1
}

passed=0
failed=0
loaded_any=""
for kind in "${kinds[@]}"; do
    state=$(echo "$work/states/$kind".mc?)
    echo "== Mednafen: load the edited $kind state and save it again"
    if [ "$editor_status" -ne 0 ] || [ ! -f "$state.expected" ]; then
        echo "FAILED: $kind: the editor's step failed or wrote no $(basename "$state").expected," \
            "so Mednafen has nothing to check"
        failed=$((failed + 1))
        continue
    fi
    # The unpacked state changes only in its RAM: as many bytes as the RAM's edits.
    "$work/mednafen-ram" unpack "$state.saved" "$work/before.unpacked"
    if ! "$work/mednafen-ram" unpack "$state" "$work/after.unpacked"; then
        echo "FAILED: $kind: the edited state no longer unpacks"
        failed=$((failed + 1))
        continue
    fi
    describe "$state"
    edited=$(cmp -l "$state.ram" "$state.expected" | wc -l || true)
    changed=$(cmp -l "$work/before.unpacked" "$work/after.unpacked" 2>/dev/null | wc -l || true)
    if [ "$(stat -c %s "$work/before.unpacked")" -ne "$(stat -c %s "$work/after.unpacked")" ] ||
        [ "$changed" -ne "$edited" ]; then
        echo "FAILED: $kind: $changed unpacked bytes changed for $edited bytes of RAM," \
            "or the length changed"
        failed=$((failed + 1))
        continue
    fi
    if [ "$kind" = plain ] && [ "$(stat -c %s "$state")" -ne "$(stat -c %s "$state.saved")" ]; then
        echo "FAILED: $kind: the plain state was not edited in place"
        failed=$((failed + 1))
        continue
    fi
    home=$work/load-$kind
    mkdir -p "$home/.mednafen/mcs"
    cp "$state" "$home/.mednafen/mcs/$slot_name.mc0"
    start=$EPOCHREALTIME
    # Pick slot 0, load it, pick slot 1, save.
    if ! run_mednafen "$home" "$slot_name.mc1" "0 F7 1 F5"; then
        echo "FAILED: $kind: Mednafen did not load and save it"
        failed=$((failed + 1))
        continue
    fi
    echo "  Mednafen loaded and saved it in $(seconds_since "$start") s"
    loaded=$work/loaded-$kind.ram
    "$work/mednafen-ram" ram "$home/.mednafen/mcs/$slot_name.mc1" "$loaded"
    if compare_ram "$state.expected" "$loaded" "$kind"; then
        echo "  all 2048 bytes of RAM are as expected: $edited edited, the rest unchanged"
        passed=$((passed + 1))
        loaded_any=$kind
    else
        failed=$((failed + 1))
    fi
done

echo "== Mednafen: self-check: one wrong byte of expected RAM must fail"
if [ -n "$loaded_any" ]; then
    wrong=$work/wrong.expected
    cp "$work/states/$loaded_any".mc?.expected "$wrong"
    byte=$(od -An -tu1 -j$((0x75)) -N1 "$wrong" | tr -d ' ')
    # shellcheck disable=SC2059 # the format is the byte, as an octal escape
    printf "\\$(printf '%03o' $(((byte + 1) & 0xFF)))" |
        dd of="$wrong" bs=1 seek=$((0x75)) conv=notrunc status=none
    if compare_ram "$wrong" "$work/loaded-$loaded_any.ram" "self-check" >/dev/null; then
        echo "FAILED: self-check: a wrong expected byte at \$075 was not caught"
        failed=$((failed + 1))
    else
        echo "  a wrong expected byte at \$075 is caught"
        passed=$((passed + 1))
    fi
else
    echo "FAILED: self-check: no state went round, so there is nothing to check against"
    failed=$((failed + 1))
fi

echo "  the whole round trip took $(seconds_since "$script_start") s"
echo "mednafen round trip: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
