#!/usr/bin/env bash
# The web edition's page in WebKit, the engine of Safari and of every browser on iOS: Debian's
# WebKitGTK MiniBrowser under Xvfb, driven through WebKitWebDriver (tests/webkit/), the page
# opened from file://. Builds what is missing: the page (preset web) and the native program that
# runs the editor's commands (preset native).
#   scripts/web-webkit.sh            Load, Save and Recharge Health of every example, and a
#                                    refusal; ends with "webkit: N passed, N failed"
#   scripts/web-webkit.sh --ready    the page's time from navigation to ready (a figure, no assert)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

mode="test"
case "${1:-}" in
    "") ;;
    --ready) mode=ready ;;
    *) echo "usage: scripts/web-webkit.sh [--ready]" >&2; exit 2 ;;
esac
for tool in WebKitWebDriver Xvfb node cmake; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/deps.sh" >&2; exit 2; }
done

cmake --preset web >/dev/null
cmake --build --preset web >/dev/null
page=$root/build/web/Shellforge.html
if [ "$mode" = test ]; then
    cmake --preset native >/dev/null
    cmake --build --preset native --target web_reference >/dev/null
fi

# The X server, and the test in a process group of its own (the driver, MiniBrowser and its
# processes are in it), end on every way out.
work=$(mktemp -d /tmp/shellforge-webkit.XXXXXX)
source scripts/lib/xvfb.sh
source scripts/lib/counts.sh
DISPLAY=""
# shellcheck disable=SC2317 # run by the trap
finish() {
    if [ -s "$work/group" ]; then kill -- -"$(cat "$work/group")" 2>/dev/null || true; fi
    xvfb_stop "$DISPLAY"
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap finish EXIT
trap 'exit 130' INT TERM HUP

if ! xvfb_start DISPLAY 1280x1024x24; then
    [ "$mode" = ready ] || echo "webkit: 0 passed, 1 failed"
    exit 1
fi
export DISPLAY

# Runs a command as the leader of a new process group, whose id is kept for finish. In the
# background, waited for: a signal to this script then ends it at once.
grouped() {
    ( echo "$BASHPID" >"$work/group"; exec setsid "$@" )
}

if [ "$mode" = ready ]; then
    mkdir "$work/ready"
    grouped timeout -k 5 300 node tests/webkit/webkit-ready.cjs "$page" "$work/ready" 7 &
    wait $!
    exit 0
fi

mkdir "$work/test"
count_run webkit grouped timeout -k 5 900 node tests/webkit/webkit-page.cjs "$page" \
    "$root/build/native/tests/web/web_reference" examples "$work/test" || true
echo "webkit: $passed passed, $failed failed"
[ "$failed" = 0 ]
