#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for a bounded time over a scratch copy of its seeds.
# The committed corpus never grows. Exits non-zero on any finding, which is kept in
# build/fuzz/findings/. Usage: scripts/fuzz.sh [seconds per target, default 10]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-10}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
for target in strtoint readwritestatebyte fceuxstate nestopiastate retroarchstate mednafenstate \
    fceummstate quicknesstate mesencorestate mesensavestate bycontent; do
    corpus="$scratch/$target"
    findings="build/fuzz/findings/$target"
    log="build/fuzz/$target.log"
    mkdir -p "$corpus" "$findings"
    cp fuzz/corpus/$target/* "$corpus/"
    echo "-- fuzz_$target for ${seconds}s"
    # TMPDIR: the readwritestatebyte target's file lives in the scratch folder, even after a crash.
    if TMPDIR="$scratch" build/fuzz/fuzz/fuzz_$target -max_total_time="$seconds" -timeout=10 \
        -use_value_profile=1 -print_final_stats=1 -artifact_prefix="$findings/" \
        "$corpus" >"$log" 2>&1; then
        grep -E '^#[0-9]+[[:space:]]+DONE' "$log" || true
    else
        status=1
        grep -E '^(StrToInt|ReadStateByte/WriteStateByte|FCEUX state|Nestopia state|RetroArch state|Mednafen state|FCEUmm state|QuickNES state|Mesen core state|Mesen save state|by content)|ERROR:|SUMMARY:|Test unit written' "$log" || tail -n 20 "$log"
        echo "fuzz_$target found a fault; full report in $log."
        echo "Replay: build/fuzz/fuzz/fuzz_$target $findings/<file>"
    fi
done
exit $status
