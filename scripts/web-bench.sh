#!/usr/bin/env bash
# Runs the web edition's benchmark (scripts/lib/web-bench.cjs) in Debian's Chromium: figures only.
# The page's size, its time to ready, Load, Save and Recharge Health of the largest example and of
# 1 MiB states, and the memory after ready. Fails only when something could not be measured.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/lib/npm-pinned.sh

cmake --preset web >/dev/null
cmake --build --preset web >/dev/null
# The page tests' folder: one with another package list would be pruned to this one.
npm_pinned "$root/build/web-page" playwright-core@1.59.1
work=$(mktemp -d /tmp/shellforge-web-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
timeout -k 5 300 node scripts/lib/web-bench.cjs "$root/build/web-page" "$root/build/web/Shellforge.html" examples "$work"
# WebKit's time from navigation to ready, under an X server of its own.
bash scripts/web-webkit.sh --ready
