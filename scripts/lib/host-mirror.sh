# Sourced: the host's own Debian mirror, for the scripts that fetch from Debian.
# Read from its apt sources (deb822 .sources and one-line .list files), which are only read, never
# changed.

# The mirror's URI: "archive" for the main archive, "security" for the security one.
host_mirror() {
    local kind=$1 uris uri
    uris=$({ grep -hsE '^\s*URIs:' /etc/apt/sources.list.d/*.sources | awk '{print $2}'
             sed -nE 's/^\s*deb\s+(\[[^]]*\]\s+)?(\S+)\s.*/\2/p' \
                 /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null; } |
           grep -E '/debian' || true)
    if [ "$kind" = security ]; then
        uri=$(grep security <<<"$uris" | head -n 1 || true)
    else
        uri=$(grep -v security <<<"$uris" | head -n 1 || true)
        uri=${uri:-http://deb.debian.org/debian}
    fi
    echo "$uri"
}
