#!/usr/bin/env bash
# Installs what is missing, builds Shellforge.exe and starts it under Wine.
# With no display it runs in a virtual one, saves a screenshot and prints its path.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
cmake --preset win64 >/dev/null
cmake --build --preset win64 --target Shellforge
exe=build/win64/Shellforge.exe

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    echo "Starting $exe (the example save states are in examples/)"
    WINEDEBUG=-all exec wine "$exe"
fi

echo "No display here: starting Shellforge in a virtual display (Xvfb) for a screenshot."
source scripts/lib/wine-env.sh
wine_env_start
trap wine_env_stop EXIT
shot=$PWD/build/shellforge-screenshot.png
scripts/lib/wine-run "$exe" >/dev/null 2>&1 &
sleep 4
import -window root "$shot"
echo "Screenshot of the running editor: $shot"
