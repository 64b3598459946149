# Sourced: a throw-away Wine prefix on a private X display, ended by wine_env_stop.
# As root the prefix belongs to nobody, so that file permissions bind in the tests.

source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"

wine_env_start() {
    export WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
    SHELLFORGE_WINE_HOME=$(mktemp -d /tmp/shellforge-wine.XXXXXX)
    export WINEPREFIX=$SHELLFORGE_WINE_HOME/prefix HOME=$SHELLFORGE_WINE_HOME
    if [ "$(id -u)" -eq 0 ]; then
        export SHELLFORGE_WINE_USER=nobody
        chown nobody:nogroup "$SHELLFORGE_WINE_HOME"
        chmod 755 "$SHELLFORGE_WINE_HOME"
    fi

    if [ -z "${SHELLFORGE_KEEP_DISPLAY:-}" ] || [ -z "${DISPLAY:-}" ]; then
        xvfb_start DISPLAY
        export DISPLAY
        wine_env_display=$DISPLAY
    fi

    # The display must exist before Wine's first command, or its windows never appear.
    as_wine_user wineboot -i
    as_wine_user wineserver -w
    # No window manager: a virtual desktop spares every GUI process a 2 s wait for one.
    as_wine_user wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f
    as_wine_user wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f
    as_wine_user wineserver -w
    as_wine_user wineserver -p
    as_wine_user wine cmd /c exit
}

as_wine_user() {
    if [ -n "${SHELLFORGE_WINE_USER:-}" ]; then
        setpriv --reuid="$SHELLFORGE_WINE_USER" --regid=nogroup --clear-groups "$@" </dev/null >/dev/null 2>&1
    else
        "$@" </dev/null >/dev/null 2>&1
    fi
}

# The display goes with the X server it named: a later step's browser that finds a DISPLAY of a
# server that is gone cannot start WebGL (EmulatorJS then never runs).
wine_env_stop() {
    as_wine_user wineserver -k || true
    if [ -n "${wine_env_display:-}" ]; then
        xvfb_stop "$wine_env_display"
        unset DISPLAY wine_env_display
    fi
    rm -rf "$SHELLFORGE_WINE_HOME"
}
