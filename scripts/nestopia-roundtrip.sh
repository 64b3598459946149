#!/usr/bin/env bash
# The round trip through the real emulators that use Nestopia's states, with our test program.
# Our test program (tests/fceux/ramfill.s) runs in Debian's Nestopia libretro core, in RetroArch
# and in Nestopia UE, which save four states:
#   core.nst            the core's own state (plain RAM chunk), saved and loaded by the core
#                       through our frontend (tests/nestopia/CoreRun.c);
#   compressed.state    RetroArch's state with compression on (RZIP around RASTATE);
#   uncompressed.state1 RetroArch's state with compression off (RASTATE);
#   packed.ns1          Nestopia UE's own save with its RAM and PPU memories zlib-packed (flag 1),
#                       as Nestopia for Windows writes its states. The core cannot load it (Debian
#                       builds it without zlib), so Nestopia UE does.
# Beside each lies ".ram", the 2 KiB of RAM the emulator reported. The editor's GUI test edits
# each under Wine and writes ".expected"; each emulator then loads its edited state, and the RAM
# it loaded must be exactly that. A self-check per state makes sure the comparison fails for a
# single wrong byte.
# Usage: nestopia-roundtrip.sh [--simulate-editor] [WIN64_BUILD_DIR]
#   --simulate-editor  make the edits with tests/nestopia/StateTool.c instead of the editor, to
#                      check the harness itself; needs neither Wine nor a build.
# SHELLFORGE_ROUNDTRIP_WRONG_EDIT=1 makes every expectation wrong by one byte: all must fail.
# SHELLFORGE_EXAMPLES_DIR=DIR also copies each state an emulator saved, before the edit, into DIR:
# nestopia-core.nst, retroarch-compressed.state, retroarch-uncompressed.state1 and
# nestopia-ue.nst, Nestopia UE's own save before it is packed (scripts/make-examples.sh uses them).
# Run inside the Wine environment of scripts/lib/wine-env.sh, or it starts its own. Ends with
# "nestopia round trip: N passed, N failed", one count per state.
set -euo pipefail
examples=${SHELLFORGE_EXAMPLES_DIR:+$(realpath -m "$SHELLFORGE_EXAMPLES_DIR")}
cd "$(dirname "$0")/.."

editor=gui
if [ "${1:-}" = --simulate-editor ]; then
    editor=simulate
    shift
fi
build=$(realpath -m "${1:-build/win64}")
gui_tests=$build/tests/windows/gui_tests.exe
libretro=/usr/lib/x86_64-linux-gnu/libretro
core=$libretro/nestopia_libretro.so
nestopia=/usr/games/nestopia
for need in "$core" /usr/bin/retroarch "$nestopia" /usr/share/libretro/info/nestopia_libretro.info; do
    [ -e "$need" ] || { echo "$need is missing: run scripts/deps.sh" >&2; exit 2; }
done
if [ "$editor" = gui ] && [ ! -f "$gui_tests" ]; then
    echo "$gui_tests is missing: build the win64 preset first" >&2
    exit 2
fi

own_wine=""
if [ "$editor" = gui ] && [ -z "${WINEPREFIX:-}" ]; then
    source scripts/lib/wine-env.sh
    wine_env_start
    own_wine=1
fi
work=$(mktemp -d /tmp/shellforge-nestopia.XXXXXX)
source scripts/lib/xvfb.sh
display=""
cleanup() {
    # An emulator still running after a failure: its timeout ends it now (see stop_nestopia).
    for pid in ${retroarch_pid:-} ${nestopia_pid:-}; do
        kill -ALRM "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    xvfb_stop "$display"
    rm -rf "$work"
    if [ -n "$own_wine" ]; then wine_env_stop; fi
}
trap cleanup EXIT

begun=$EPOCHREALTIME
source scripts/lib/roundtrip-common.sh

echo "== Nestopia: build the test program and the tools"
start=$EPOCHREALTIME
ca65 -o "$work/ramfill.o" tests/fceux/ramfill.s
ld65 -C tests/fceux/nrom.cfg -o "$work/ramfill.nes" "$work/ramfill.o"
tools=$work/tools
mkdir "$tools"
cflags=(-std=c11 -D_DEFAULT_SOURCE -O1 -Wall -Wextra)
gcc "${cflags[@]}" -o "$tools/CoreRun" tests/nestopia/CoreRun.c -ldl
gcc "${cflags[@]}" -o "$tools/StateTool" tests/nestopia/StateTool.c -lz
gcc "${cflags[@]}" -o "$tools/RetroArchCommand" tests/nestopia/RetroArchCommand.c
gcc "${cflags[@]}" -shared -fPIC -o "$tools/RefreshRate.so" tests/nestopia/RefreshRate.c -ldl
gcc "${cflags[@]}" -shared -fPIC -o "$tools/LoopbackOnly.so" tests/nestopia/LoopbackOnly.c -ldl
echo "  built in $(seconds_since "$start") s"

mkdir "$work/states"
states=$work/states
names=(core.nst compressed.state uncompressed.state1 packed.ns1)

# --- the emulators ---------------------------------------------------------------------------

run_core() { "$tools/CoreRun" "$core" "$work/ramfill.nes" "$@"; }

# RetroArch without picture, sound or input, told what to do over UDP on 127.0.0.1, on a port
# of its own so that two runs on one machine do not talk to each other's. It would listen on
# every interface; LoopbackOnly.so keeps it to 127.0.0.1.
retroarch_port=""
retroarch_pid=""
retroarch_log=""
start_retroarch() {
    local dir=$1 compress=$2
    mkdir -p "$dir/home" "$dir/states"
    retroarch_port=$((20000 + RANDOM % 30000))
    cat >"$dir/retroarch.cfg" <<EOF
video_driver = "null"
audio_driver = "null"
input_driver = "null"
input_joypad_driver = "null"
menu_driver = "null"
network_cmd_enable = "true"
network_cmd_port = "$retroarch_port"
quit_press_twice = "false"
libretro_directory = "$libretro"
libretro_info_path = "/usr/share/libretro/info"
savestate_directory = "$dir/states"
savestates_in_content_dir = "false"
savestate_auto_save = "false"
savestate_auto_load = "false"
savestate_file_compression = "$compress"
history_list_enable = "false"
config_save_on_exit = "false"
EOF
    cp "$work/ramfill.nes" "$dir/ramfill.nes"
    retroarch_log=$dir/retroarch.log
    (cd "$dir" && HOME=$dir/home LD_PRELOAD=$tools/LoopbackOnly.so exec timeout -k 5 60 retroarch --verbose \
        --config "$dir/retroarch.cfg" -L "$core" "$dir/ramfill.nes") >"$retroarch_log" 2>&1 &
    retroarch_pid=$!
    if ! ask_retroarch ask GET_STATUS | grep -q '^GET_STATUS PLAYING'; then
        echo "RetroArch did not start playing our program; its output:" >&2
        cat "$retroarch_log" >&2
        return 1
    fi
}
ask_retroarch() { "$tools/RetroArchCommand" "$retroarch_port" "$@"; }
stop_retroarch() {
    ask_retroarch send QUIT
    local status=0
    wait "$retroarch_pid" || status=$?
    retroarch_pid=""
    [ "$status" -eq 0 ] ||
        { echo "RetroArch failed or timed out; its output:" >&2; cat "$retroarch_log" >&2; return 1; }
}
# Waits for RetroArch's log to show a line, for up to 10 s.
await_log() {
    local log=$1 pattern=$2
    for _ in $(seq 100); do
        grep -qF -- "$pattern" "$log" && return 0
        sleep 0.1
    done
    echo "no \"$pattern\" in $log after 10 s; it says:" >&2
    cat "$log" >&2
    return 1
}

# Nestopia UE has no command line for states: it runs on a private X display, and keys
# press F5/F6 (save slots 0/1) and F7 (load slot 0). It ignores SIGTERM, so it gets SIGKILL.
start_display() {
    [ -n "$display" ] || xvfb_start display
}
nestopia_pid=""
nestopia_log=""
nestopia_window=""
start_nestopia() {
    local home=$1
    start_display
    # Nestopia makes its folders one level at a time, not their parents.
    mkdir -p "$home/.config" "$home/.local/share"
    cp "$work/ramfill.nes" "$home/ramfill.nes"
    nestopia_log=$home/nestopia.log
    env -u XDG_CONFIG_HOME -u XDG_DATA_HOME DISPLAY="$display" HOME="$home" SDL_AUDIODRIVER=dummy \
        LD_PRELOAD="$tools/RefreshRate.so" timeout -s KILL 60 "$nestopia" "$home/ramfill.nes" \
        >"$nestopia_log" 2>&1 &
    nestopia_pid=$!
    for _ in $(seq 100); do
        nestopia_window=$(DISPLAY=$display xdotool search --name '^ramfill$' 2>/dev/null | head -n 1 || true)
        [ -n "$nestopia_window" ] && break
        sleep 0.1
    done
    [ -n "$nestopia_window" ] ||
        { echo "Nestopia UE showed no window; its output:" >&2; cat "$nestopia_log" >&2; return 1; }
}
# Presses a key until Nestopia's output shows a line, for up to 10 s.
press_nestopia() {
    local key=$1 pattern=$2
    for _ in $(seq 20); do
        DISPLAY=$display timeout 5 xdotool windowfocus --sync "$nestopia_window" key "$key" \
            2>/dev/null || true
        for _ in 1 2 3 4 5; do
            grep -qF -- "$pattern" "$nestopia_log" && return 0
            sleep 0.1
        done
    done
    echo "Nestopia UE did not say \"$pattern\" after $key; its output:" >&2
    cat "$nestopia_log" >&2
    return 1
}
# SIGALRM makes timeout act as if the time were up: it kills Nestopia, and then ends itself.
stop_nestopia() {
    kill -ALRM "$nestopia_pid" 2>/dev/null || true
    wait "$nestopia_pid" 2>/dev/null || true
    nestopia_pid=""
}
nestopia_slot() { echo "$1/.local/share/nestopia/state/ramfill_$2.nst"; }

# --- saving ----------------------------------------------------------------------------------

echo "== Nestopia: the core saves its state (a plain RAM chunk)"
start=$EPOCHREALTIME
run_core save "$states/core.nst" "$states/core.nst.ram"
echo "  the core saved it in $(seconds_since "$start") s"

for kind in compressed uncompressed; do
    echo "== RetroArch: save a state with compression $( [ $kind = compressed ] && echo on || echo off)"
    start=$EPOCHREALTIME
    dir=$work/retroarch-save-$kind
    start_retroarch "$dir" "$( [ $kind = compressed ] && echo true || echo false)"
    ask_retroarch ram "$dir/saved.ram"
    ask_retroarch send SAVE_STATE
    await_log "$retroarch_log" 'Saving state "'"$dir/states/ramfill.state"'"'
    # The log line comes before the file is written: wait until the file reads whole.
    for _ in $(seq 50); do
        "$tools/StateTool" ram "$dir/states/ramfill.state" "$dir/held.ram" 2>/dev/null && break
        sleep 0.1
    done
    stop_retroarch
    state=$states/$kind.state
    [ $kind = uncompressed ] && state=$states/$kind.state1
    cp "$dir/states/ramfill.state" "$state"
    cp "$dir/saved.ram" "$state.ram"
    echo "  RetroArch saved it in $(seconds_since "$start") s"
done

echo "== Nestopia UE: save a state, then pack it as Nestopia for Windows does (flag 1)"
start=$EPOCHREALTIME
home=$work/nestopia-save
start_nestopia "$home"
press_nestopia F5 "State Saved: $(nestopia_slot "$home" 0)"
stop_nestopia
"$tools/StateTool" pack "$(nestopia_slot "$home" 0)" "$states/packed.ns1"
"$tools/StateTool" ram "$states/packed.ns1" "$states/packed.ns1.ram"
echo "  Nestopia UE saved it in $(seconds_since "$start") s"

# Every state holds the RAM its emulator reported, the same in each: the program's pattern.
for name in "${names[@]}"; do
    state=$states/$name
    "$tools/StateTool" ram "$state" "$work/held.ram"
    cmp -s "$work/held.ram" "$state.ram" ||
        { echo "$name holds other RAM than its emulator reported" >&2; exit 1; }
    cmp -s "$state.ram" "$states/core.nst.ram" ||
        { echo "$name: the emulators disagree about our program's RAM" >&2; exit 1; }
    echo "  $name: $(stat -c %s "$state") bytes, $("$tools/StateTool" info "$state")"
done
cp -r "$states" "$work/saved"
if [ -n "$examples" ]; then
    mkdir -p "$examples"
    cp "$states/core.nst" "$examples/nestopia-core.nst"
    cp "$states/compressed.state" "$examples/retroarch-compressed.state"
    cp "$states/uncompressed.state1" "$examples/retroarch-uncompressed.state1"
    cp "$(nestopia_slot "$work/nestopia-save" 0)" "$examples/nestopia-ue.nst"
fi

# --- editing ---------------------------------------------------------------------------------

winpath() { echo "Z:${1//\//\\}"; }
start=$EPOCHREALTIME
editor_status=0
if [ "$editor" = gui ]; then
    echo "== Nestopia: edit the states in the editor under Wine"
    # The Wine test runs as the prefix's owner and writes its expectations beside the states.
    if [ -n "${SHELLFORGE_WINE_USER:-}" ]; then
        chown "$SHELLFORGE_WINE_USER" "$work"
        chown -R "$SHELLFORGE_WINE_USER" "$states"
    fi
    # Filter 4 is "Nestopia Save State", 5 "RetroArch Save State".
    list="4|$(winpath "$states/core.nst");5|$(winpath "$states/compressed.state")"
    list+=";5|$(winpath "$states/uncompressed.state1");4|$(winpath "$states/packed.ns1")"
    SHELLFORGE_ROUNDTRIP_STATES=$list \
        bash scripts/lib/wine-run "$gui_tests" --gtest_filter='EmulatorRoundTripTest.*' |
        tr -d '\r' || editor_status=$?
else
    echo "== Nestopia: edit the states without the editor (--simulate-editor)"
    for name in "${names[@]}"; do
        "$tools/StateTool" edit "$states/$name" "$states/$name.expected" || editor_status=$?
    done
fi
echo "  the edits took $(seconds_since "$start") s"

# --- loading and checking --------------------------------------------------------------------

# Compares the RAM an emulator loaded with what the edits should give; says what differs.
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

# Adds one to the byte at an offset of a file.
bump_byte() {
    local file=$1 offset=$2 value
    value=$(od -An -tu1 -j"$offset" -N1 "$file" | tr -d ' ')
    printf '%b' "\\0$(printf %03o $(((value + 1) % 256)))" |
        dd of="$file" bs=1 seek="$offset" conv=notrunc status=none
}

# The check must be able to fail: a wrong byte in the expectation, at the first edited address
# and at the last address of RAM (one the edits leave alone), must each be caught.
self_check() {
    local loaded=$1 expected=$2 original=$3 wrong=$work/wrong.expected offset
    for offset in $(cmp -l "$original" "$expected" | head -n 1 | awk '{ print $1 - 1 }') 2047; do
        cp "$expected" "$wrong"
        bump_byte "$wrong" "$offset"
        if check_ram "$loaded" "$wrong" quiet; then
            echo "  the self-check passed with a wrong byte at \$$(printf %03X "$offset"):" \
                "the check cannot fail"
            return 1
        fi
    done
    echo "  self-check: a wrong byte is caught, at an edited address and an unedited one"
}

load_core() { run_core load "$1" "$2"; }

load_retroarch() {
    local state=$1 loaded=$2 dir
    dir=$work/retroarch-load-$(basename "$state")
    mkdir -p "$dir/states"
    cp "$state" "$dir/states/ramfill.state"
    start_retroarch "$dir" false
    ask_retroarch ram "$dir/before.ram"
    ask_retroarch send LOAD_STATE
    await_log "$retroarch_log" 'Loading state "'"$dir/states/ramfill.state"'"' || { stop_retroarch; return 1; }
    # The load ends a frame or more after that line: read until the RAM changes, for up to 5 s.
    for _ in $(seq 25); do
        ask_retroarch ram "$loaded"
        cmp -s "$loaded" "$dir/before.ram" || break
        sleep 0.2
    done
    ask_retroarch ask GET_STATUS >/dev/null
    ask_retroarch ram "$loaded"
    stop_retroarch
}

# Nestopia UE loads slot 0 and saves what it loaded to slot 1: our program never writes RAM
# after start-up, so the RAM of that save is the RAM Nestopia loaded.
load_nestopia() {
    local state=$1 loaded=$2 home
    home=$work/nestopia-load-$(basename "$state")
    mkdir -p "$home/.local/share/nestopia/state"
    cp "$state" "$(nestopia_slot "$home" 0)"
    start_nestopia "$home"
    if ! press_nestopia F7 "State Loaded: $(nestopia_slot "$home" 0)" ||
        ! press_nestopia F6 "State Saved: $(nestopia_slot "$home" 1)"; then
        stop_nestopia
        return 1
    fi
    stop_nestopia
    "$tools/StateTool" ram "$(nestopia_slot "$home" 1)" "$loaded"
}

# SHELLFORGE_ROUNDTRIP_WRONG_EDIT=1 gives each expectation one wrong byte, as a faulty edit of
# Leonardo's amount would: then every state must fail, through the real emulators.
if [ -n "${SHELLFORGE_ROUNDTRIP_WRONG_EDIT:-}" ]; then
    echo "  SHELLFORGE_ROUNDTRIP_WRONG_EDIT: Leonardo's amount is expected one higher than edited"
    for expected in "$states"/*.expected; do
        [ -f "$expected" ] && bump_byte "$expected" $((0xA8))
    done
fi

passed=0
failed=0
for entry in core.nst:core:in-place compressed.state:retroarch:whole \
             uncompressed.state1:retroarch:in-place packed.ns1:nestopia:whole; do
    IFS=: read -r name loader writes <<<"$entry"
    state=$states/$name
    echo "== Nestopia: load the edited $name ($loader)"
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
    echo "  $(stat -c %s "$work/saved/$name") bytes before the edit, $(stat -c %s "$state") after"
    start=$EPOCHREALTIME
    loaded=$work/loaded-$name.ram
    if ! "load_$loader" "$state" "$loaded"; then
        echo "FAILED: $name: the emulator did not load it"
        failed=$((failed + 1))
        continue
    fi
    echo "  loaded in $(seconds_since "$start") s"
    if ! check_ram "$loaded" "$state.expected"; then
        echo "FAILED: $name: the emulator loaded other RAM than the edits give"
        failed=$((failed + 1))
        continue
    fi
    echo "  all 2048 bytes of RAM are as expected: $edited edited, the rest unchanged"
    # Changed in place: as many bytes of the file changed as of RAM, so nothing outside RAM did.
    if [ "$writes" = in-place ]; then
        changed=$(cmp -l "$work/saved/$name" "$state" | wc -l || true)
        if [ "$(stat -c %s "$work/saved/$name")" -ne "$(stat -c %s "$state")" ] ||
            [ "$changed" -ne "$edited" ]; then
            echo "FAILED: $name: $changed bytes of the file changed for $edited bytes of RAM"
            failed=$((failed + 1))
            continue
        fi
    fi
    if ! self_check "$loaded" "$state.expected" "$state.ram"; then
        failed=$((failed + 1))
        continue
    fi
    passed=$((passed + 1))
done

roundtrip_end nestopia "$begun" " in all"
