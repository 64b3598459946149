#!/usr/bin/env bash
# Tests the web page in Debian's Chromium, headless, against the Windows editor's own commands.
# Driven by playwright-core from npm: every example and sample loads with its values, Save and
# Recharge Health give the files that the Windows editor's commands write (the same core, natively:
# tests/web/WebReference.cpp), bad files get its messages, and the keyboard, the accessible names,
# the layout and the requests are checked (tests/web/web-page.cjs). Builds what is missing: the page
# (preset web) and the native program (preset native). Screenshots are kept in
# build/web-page/screenshots.
# Usage: web-tests.sh [PAGE]   (default build/web/Shellforge.html)
# SHELLFORGE_WEB_TEST=TEXT runs only the tests whose name holds TEXT.
# Ends with "web page: N passed, N failed".
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

for tool in chromium node npm cmake; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/deps.sh" >&2; exit 2; }
done

page=$(realpath -m "${1:-build/web/Shellforge.html}")
if [ -z "${1:-}" ]; then
    echo "== web page: build it (preset web)"
    cmake --preset web >/dev/null
    cmake --build --preset web
fi
[ -f "$page" ] || { echo "$page is missing" >&2; exit 2; }
echo "== web page: the native program that runs the editor's commands (preset native)"
cmake --preset native >/dev/null
cmake --build --preset native --target web_reference
reference=$root/build/native/tests/web/web_reference

# playwright-core 1.59 runs on Node 18 (Debian 12's) and later, as for the EmulatorJS round trip;
# a folder of its own, so that no other script's install takes it away.
source scripts/lib/npm-pinned.sh
npm_dir=$root/build/web-page
npm_pinned "$npm_dir" playwright-core@1.59.1

work=$(mktemp -d /tmp/shellforge-web.XXXXXX)
trap 'rm -rf "$work"' EXIT
rm -rf "$npm_dir/screenshots"
mkdir -p "$work/run"
echo "== web page: the tests in Chromium ($(chromium --version 2>/dev/null | head -n 1))"
status=0
timeout -k 5 900 node tests/web/web-page.cjs "$npm_dir" "$page" "$reference" "$root/examples" \
    "$root/../shared/samples" "$work/run" || status=$?
if [ -d "$work/run/screenshots" ]; then
    cp -r "$work/run/screenshots" "$npm_dir/screenshots"
    echo "  screenshots kept in ${npm_dir#"$root"/}/screenshots"
fi
exit "$status"
