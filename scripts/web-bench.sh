#!/usr/bin/env bash
# The web edition's benchmark (scripts/web-bench.cjs) in Debian's Chromium: the page's size, its
# time to ready, Load, Save and Recharge Health of the largest example and of 1 MiB states, and
# the memory after ready. Prints figures; fails only when something could not be measured.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/npm-pinned.sh

cmake --preset web >/dev/null
cmake --build --preset web >/dev/null
npm_pinned "$root/build/web-tests" playwright-core@1.59.1
work=$(mktemp -d /tmp/shellforge-web-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
timeout -k 5 300 node scripts/web-bench.cjs "$root/build/web-tests" "$root/build/web/Shellforge.html" examples "$work"
