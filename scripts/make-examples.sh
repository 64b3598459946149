#!/usr/bin/env bash
# Makes the real example states in examples/, saved by Debian's emulators and EmulatorJS.
# Runs the round trips on our test program (tests/fceux/ramfill.s), each keeping the states its
# emulator saved before the edit (SHELLFORGE_EXAMPLES_DIR), and copies one of each kind into
# examples/ under a name that says which emulator wrote it. examples/ changes only when every
# round trip passed.
# Usage: make-examples.sh [WIN64_BUILD_DIR]. Prints the emulators' package versions, which
# examples/README.md records.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/win64}

bash scripts/deps.sh
if [ -z "${1:-}" ]; then
    cmake --preset win64 >/dev/null
    cmake --build --preset win64 --target gui_tests
fi

kept=$(mktemp -d /tmp/shellforge-examples.XXXXXX)
source scripts/lib/wine-env.sh
wine_env_start
trap 'wine_env_stop; rm -rf "$kept"' EXIT

for emulator in fceux nestopia mednafen emulatorjs; do
    echo "== examples: the $emulator round trip"
    SHELLFORGE_EXAMPLES_DIR=$kept bash "scripts/$emulator-roundtrip.sh" "$build"
done

# What each round trip kept, and the example's name.
examples=(
    fceux-compressed.fc1:ramfill-fceux.fc1
    nestopia-ue.nst:ramfill-nestopia-ue.nst
    retroarch-compressed.state:ramfill-retroarch-nestopia.state
    mednafen-gzip.mc0:ramfill-mednafen.mc0
    emulatorjs-fceumm.state:ramfill-emulatorjs-fceumm.state
)
echo "== examples: into examples/"
for entry in "${examples[@]}"; do
    IFS=: read -r from to <<<"$entry"
    [ -f "$kept/$from" ] || { echo "no $from was kept" >&2; exit 1; }
done
for entry in "${examples[@]}"; do
    IFS=: read -r from to <<<"$entry"
    cp "$kept/$from" "examples/$to"
    chmod 644 "examples/$to"
    echo "  examples/$to: $(stat -c %s "examples/$to") bytes, from $from"
done
echo "Made by:"
dpkg-query -W -f '  ${Package} ${Version}\n' fceux nestopia retroarch libretro-nestopia mednafen cc65 chromium
echo "  EmulatorJS and its FCEUmm core from npm, as scripts/emulatorjs-roundtrip.sh pins them"
