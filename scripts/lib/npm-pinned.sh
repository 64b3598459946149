# Sourced: installs npm packages at exact versions, for the scripts that drive browsers.
# Each list in a folder of build/ of its own, installed only when one is missing or at another
# version.

# npm_pinned DIR PACKAGE@VERSION...; npm's options as the EmulatorJS round trip needs them
# (--omit=optional: EmulatorJS would bring every core, over 300 MB).
npm_pinned() {
    local dir=$1 package start
    shift
    for package in "$@"; do
        if [ "$(node -p "require('$dir/node_modules/${package%@*}/package.json').version" 2>/dev/null)" != \
            "${package##*@}" ]; then
            echo "== npm: install $* into ${dir#"$PWD"/}"
            start=$EPOCHREALTIME
            mkdir -p "$dir"
            timeout 600 npm install --prefix "$dir" --no-audit --no-fund --no-save --omit=optional --silent "$@"
            echo "  installed in $(echo "$start $EPOCHREALTIME" | awk '{ printf "%.1f", $2 - $1 }') s," \
                "$(du -sh "$dir" | cut -f1)"
            return
        fi
    done
}
