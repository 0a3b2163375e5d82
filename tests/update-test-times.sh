#!/usr/bin/env bash
# Writes tests/test-times.txt, each test's run time in whole seconds, from the output of a full
# test run on a quiet eight-core machine:
#   ./run test 2>&1 | tee test-run.txt; tests/update-test-times.sh test-run.txt
# CTest starts the tests in the order of these times when the tree has no timings of its own.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
output="${1:-}"
[ -f "$output" ] || { echo "usage: tests/update-test-times.sh OUTPUT-OF-A-FULL-TEST-RUN" >&2; exit 2; }
# " 12/136 Test  #64: e2e_channel_claims .......   Passed  127.11 sec"
table="$(sed -nE 's/^ *[0-9]+\/([0-9]+) +Test +#[0-9]+: ([A-Za-z0-9_]+) .* ([0-9.]+) sec$/\1 \2 \3/p' "$output")"
ran="$(printf '%s\n' "$table" | grep -c . || true)"
total="$(printf '%s\n' "$table" | awk 'NR == 1 { print $1 }')"
if [ "$ran" -eq 0 ] || [ "$ran" != "$total" ]; then
    echo "update-test-times: $output holds ${ran} test times of ${total:-no} tests: give the output of a full run" >&2
    exit 2
fi
{
    echo "# Each test's run time in seconds on eight quiet cores (tests/update-test-times.sh writes it)."
    printf '%s\n' "$table" | awk '{ printf "%s %d\n", $2, $3 + 0.5 }' | sort
} > "$root/tests/test-times.txt"
echo "tests/test-times.txt: $ran tests"
