# Sourced by the round-trip scripts: what each of them needs in the same way.

# Seconds since an $EPOCHREALTIME reading, to one decimal.
seconds_since() { echo "$1 $EPOCHREALTIME" | awk '{ printf "%.1f", $2 - $1 }'; }

# The closing lines of a round trip that counted $passed and $failed states and ran the editor
# with $editor_status: a failed editor run fails the whole even when every state was checked.
# Returns the round trip's status.
roundtrip_end() {
    local name=$1 begun=$2 in_all=${3:-}
    if [ "$editor_status" -ne 0 ] && [ "$failed" -eq 0 ]; then
        echo "FAILED: the edits failed (status $editor_status), though every state was checked"
        failed=$((failed + 1))
    fi
    echo "  the round trip took $(seconds_since "$begun") s$in_all"
    echo "$name round trip: $passed passed, $failed failed"
    [ "$failed" -eq 0 ]
}
