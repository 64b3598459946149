# Sourced: an X server of our own on a display that nobody else uses, for Wine and the emulators.

# Each server we started, by its display; sourcing this again keeps them.
declare -gA xvfb_pids

# xvfb_start VAR [SCREEN]: starts Xvfb, waits until it serves, and sets VAR to its display (":N").
# -displayfd has the server pick a free display and write its number once it accepts clients, so
# parallel runs never collide. SCREEN defaults to 1024x768x24.
xvfb_start() {
    local fdfile pid
    fdfile=$(mktemp)
    Xvfb -displayfd 3 -screen 0 "${2:-1024x768x24}" -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
    pid=$!
    # Bounded, and cut short if the server ends without a display.
    for _ in $(seq 600); do
        [ ! -s "$fdfile" ] && kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ ! -s "$fdfile" ]; then
        kill "$pid" 2>/dev/null || true
        rm -f "$fdfile"
        echo "Xvfb did not start" >&2
        return 1
    fi
    printf -v "$1" ':%s' "$(tr -d '\n' <"$fdfile")"
    xvfb_pids[${!1}]=$pid
    rm -f "$fdfile"
}

# xvfb_stop DISPLAY: ends the server that xvfb_start started on that display; nothing otherwise.
xvfb_stop() {
    local pid=${xvfb_pids[${1:-none}]:-}
    [ -n "$pid" ] || return 0
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    unset "xvfb_pids[$1]"
}
