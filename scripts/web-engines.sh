#!/usr/bin/env bash
# Tests the web page in the other browser engines: EmulatorJS's round trip, and Firefox ESR.
# Beside the Chromium tests of the page itself (scripts/web-tests.sh):
#   the EmulatorJS round trip in one Chromium (tests/emulatorjs/page-roundtrip.cjs): EmulatorJS
#     saves a state of our program, the page edits it, EmulatorJS loads the edit and holds exactly
#     the edited RAM;
#   Debian's Firefox ESR through WebDriver BiDi (tests/firefox/firefox-page.cjs): Load, Save and
#     Recharge Health of every example, the page opened from file://.
# Builds the web preset first. Ends with "web engines: N passed, N failed".
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

for tool in chromium firefox-esr node npm ca65 ld65 cmake; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/deps.sh" >&2; exit 2; }
done
source scripts/lib/roundtrip-common.sh
source scripts/lib/npm-pinned.sh

cmake --preset web >/dev/null
cmake --build --preset web
page=$root/build/web/Shellforge.html
# The same packages as scripts/emulatorjs-roundtrip.sh, in the same folder; puppeteer-core 24
# is the last to run on Node 18 (Debian 12's), and drives Firefox through WebDriver BiDi.
npm_pinned "$root/build/emulatorjs" @emulatorjs/emulatorjs@4.2.3 @emulatorjs/core-fceumm@4.2.3 \
    playwright-core@1.59.1
npm_pinned "$root/build/web-tests" puppeteer-core@24.43.1

work=$(mktemp -d /tmp/shellforge-web-engines.XXXXXX)
trap 'rm -rf "$work"' EXIT
source scripts/lib/counts.sh

echo "== web: the EmulatorJS round trip in one browser, through the page"
begun=$EPOCHREALTIME
mkdir -p "$work/roundtrip/game"
ca65 -o "$work/ramfill.o" tests/fceux/ramfill.s
ld65 -C tests/fceux/nrom.cfg -o "$work/roundtrip/game/ramfill.nes" "$work/ramfill.o"
count_run "page round trip" timeout -k 5 600 node tests/emulatorjs/page-roundtrip.cjs \
    "$root/build/emulatorjs" "$page" "$work/roundtrip/game/ramfill.nes" "$work/roundtrip" || true
echo "  took $(seconds_since "$begun") s"

echo "== web: Firefox ESR through WebDriver BiDi, the page from file://"
begun=$EPOCHREALTIME
mkdir -p "$work/firefox"
count_run firefox timeout -k 5 600 node tests/firefox/firefox-page.cjs \
    "$root/build/web-tests" "$page" examples "$work/firefox" || true
echo "  took $(seconds_since "$begun") s"

echo "web engines: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
