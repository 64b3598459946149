# Sourced: runs test programs and adds up what each one's output says passed, failed and skipped.
# For the caller's closing "label: N passed, N failed" line.

passed=0
failed=0
skipped=0

# count_output KIND FILE STATUS: adds the results in a program's output (FILE), read by KIND:
#   ctest   ctest's "N tests failed out of M", less the tests it lists as "(Skipped)";
#   gtest   GoogleTest's "[==========] N tests from ... ran", "[  PASSED  ] N" and "[  SKIPPED ] N";
#   LABEL   the last "LABEL: N passed, N failed" line (", N skipped" may follow), as ours end.
# Output without its summary is one failure, and so is a program that failed (STATUS) with no
# test counted failed: a crash after its last test.
count_output() {
    local kind=$1 out=$2 status=$3 ok="" bad="" skip="" line total
    case $kind in
    ctest)
        line=$(grep -E '[0-9]+ tests failed out of [0-9]+' "$out" | tail -n 1 || true)
        if [ -n "$line" ]; then
            bad=$(sed -E 's/.* ([0-9]+) tests failed out of.*/\1/' <<<"$line")
            total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
            skip=$(grep -cE '\(Skipped\)' "$out" || true)
            ok=$((total - bad - skip))
        fi
        ;;
    gtest)
        total=$(sed -nE 's/^\[==========\] ([0-9]+) tests? from .* ran\..*/\1/p' "$out" | tail -n 1)
        if [ -n "$total" ]; then
            ok=$(sed -nE 's/^\[  PASSED  \] ([0-9]+) tests?\..*/\1/p' "$out" | tail -n 1)
            skip=$(sed -nE 's/^\[  SKIPPED \] ([0-9]+) tests?[.,].*/\1/p' "$out" | tail -n 1)
            bad=$((total - ${ok:-0} - ${skip:-0}))
        fi
        ;;
    *)
        line=$(grep -E "^$kind: [0-9]+ passed, [0-9]+ failed" "$out" | tail -n 1 || true)
        if [ -n "$line" ]; then
            ok=$(sed -E 's/^.*: ([0-9]+) passed.*/\1/' <<<"$line")
            bad=$(sed -E 's/.* ([0-9]+) failed.*/\1/' <<<"$line")
            skip=$(sed -nE 's/.* ([0-9]+) skipped.*/\1/p' <<<"$line")
        fi
        ;;
    esac
    if [ -z "$bad" ]; then
        echo "FAILED: no $kind summary in the output (exit $status)"
        failed=$((failed + 1))
        return
    fi
    [ "$bad" -gt 0 ] || [ "$status" -eq 0 ] || bad=1
    passed=$((passed + ${ok:-0}))
    failed=$((failed + bad))
    skipped=$((skipped + ${skip:-0}))
}

# count_run KIND COMMAND...: runs the command, shows its output as it comes, adds its results as
# count_output does, and returns its status. In the background, so that a signal reaches the
# caller's trap at once, not when the command ends.
count_run() {
    local kind=$1 out status=0
    shift
    out=$(mktemp)
    (set -o pipefail; "$@" 2>&1 | tee "$out") &
    wait $! || status=$?
    count_output "$kind" "$out" "$status"
    rm -f "$out"
    return "$status"
}
