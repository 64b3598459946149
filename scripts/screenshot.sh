#!/usr/bin/env bash
# Takes the README's screenshot: the editor under Wine with an example save state loaded.
# Driven from the keyboard as a user would. Usage: scripts/screenshot.sh [dpi] [output.png]
set -euo pipefail
cd "$(dirname "$0")/.."
dpi=${1:-96}
out=${2:-docs/editor-${dpi}dpi.png}

bash scripts/deps.sh
cmake --preset win64 >/dev/null
cmake --build --preset win64 --target Shellforge >/dev/null
source scripts/lib/wine-env.sh
wine_env_start
trap wine_env_stop EXIT
if [ "$dpi" != 96 ]; then
    as_wine_user wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f
fi

example=$SHELLFORGE_WINE_HOME/tmnt-nesten.ss0
cp examples/tmnt-nesten.ss0 "$example"
chmod 644 "$example"
scripts/lib/wine-run build/win64/Shellforge.exe >/dev/null 2>&1 &
sleep 3
xdotool key space          # Load has the focus
sleep 2
xdotool type --delay 20 "Z:${example//\//\\}"
xdotool key Tab Down Return   # the file type: NESten Save State, after RockNES
sleep 0.5
xdotool key alt+o
sleep 2
import -window root /tmp/shellforge-shot.png
mkdir -p "$(dirname "$out")"
convert /tmp/shellforge-shot.png -trim +repage "$out" 2>/dev/null || cp /tmp/shellforge-shot.png "$out"
echo "$out"
