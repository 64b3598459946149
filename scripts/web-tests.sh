#!/usr/bin/env bash
# Tests the web page in Debian's Chromium, headless, against the Windows editor's own commands.
# Driven by playwright-core from npm: every example and sample loads with its values, Save and
# Recharge Health give the files that the Windows editor's commands write (the same core, natively:
# tests/web/WebReference.cpp), bad files get its messages, and the keyboard, the accessible names,
# the layout and the requests are checked (tests/web/web-page.cjs); axe-core finds no WCAG 2.2 A or
# AA fault, and a phone saves with a tap on controls big enough for a finger (tests/web/look.cjs);
# the hosted site works offline and updates at the next start (tests/web/site.cjs). Builds what is
# missing: the page (preset web) and the native program (preset native). Screenshots are kept in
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
# The hosted site, tested beside the page (tests/web/site.cjs): a second argument, or the web
# preset's build/web/site.
site=$(realpath -m "${2:-build/web/site}")
if [ -z "${1:-}" ]; then
    echo "== web page: build it (preset web)"
    cmake --preset web >/dev/null
    cmake --build --preset web
fi
[ -f "$page" ] || { echo "$page is missing" >&2; exit 2; }
[ -f "$site/index.html" ] || { echo "$site is missing" >&2; exit 2; }
echo "== web page: the native program that runs the editor's commands (preset native)"
cmake --preset native >/dev/null
cmake --build --preset native --target web_reference
reference=$root/build/native/tests/web/web_reference

# playwright-core 1.59 runs on Node 18 (Debian 12's) and later, as for the EmulatorJS round trip;
# a folder of its own, so that no other script's install takes it away.
source scripts/lib/npm-pinned.sh
npm_dir=$root/build/web-page
npm_pinned "$npm_dir" playwright-core@1.59.1 axe-core@4.14.1

work=$(mktemp -d /tmp/shellforge-web.XXXXXX)
trap 'rm -rf "$work"' EXIT
rm -rf "$npm_dir/screenshots"
mkdir -p "$work/run"
echo "== web page: the tests in Chromium ($(chromium --version 2>/dev/null | head -n 1))"
# Each test program ends with its own "web page: N passed, N failed"; they are added up into one
# closing line (scripts/lib/counts.sh: one that stops before its count is a failure).
source scripts/lib/counts.sh
count_run "web page" timeout -k 5 900 node tests/web/web-page.cjs "$npm_dir" "$page" "$reference" \
    "$root/examples" "$root/../shared/samples" "$work/run" || true
# The look: contrast by axe-core in light, dark and forced colours, and a phone.
count_run "web page" timeout -k 5 600 node tests/web/look.cjs "$npm_dir" "$page" "$root/examples" \
    "$work/run" || true
# The hosted site from a static host on 127.0.0.1: installable, offline, and its updates.
count_run "web page" timeout -k 5 300 node tests/web/site.cjs "$npm_dir" "$site" "$page" "$reference" \
    "$root/examples" "$work/site" || true
if [ -d "$work/run/screenshots" ]; then
    cp -r "$work/run/screenshots" "$npm_dir/screenshots"
    echo "  screenshots kept in ${npm_dir#"$root"/}/screenshots"
fi
echo "web page: $passed passed, $failed failed"
[ "$failed" = 0 ]
