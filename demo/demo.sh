#!/usr/bin/env bash
# The main job: a Flow test on two simulated analyzers (eight channels), driven through the
# link server and the instrument library, printing every channel's live data each tick.
# Settings: ORVEX_DEMO_SECONDS (simulated seconds of the run, default 600) and
# ORVEX_TIME_SCALE (simulated seconds per real second, default 20).
set -euo pipefail
build="$1"; shift || true
bin="$build/bin"
seconds="${ORVEX_DEMO_SECONDS:-600}"
export ORVEX_TIME_SCALE="${ORVEX_TIME_SCALE:-20}"

work="$(mktemp -d "${TMPDIR:-/tmp}/orvex-demo.XXXXXX")"
export ORVEX_REGISTRY="$work/registry.ini"

sim_pid=""
cleanup() {
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

"$bin/quelo4-sim" --analyzers 2 --first-com 3 --noise 1 --control "$work/sim.ctl" > "$work/sim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 1 100); do
    grep -q '^READY' "$work/sim.out" 2>/dev/null && break
    kill -0 "$sim_pid" 2>/dev/null || { cat "$work/sim.out"; echo "demo: the simulator did not start" >&2; exit 1; }
    sleep 0.1
done
grep -q '^READY' "$work/sim.out" || { echo "demo: the simulator is not ready" >&2; exit 1; }
echo "Simulated analyzers:"
grep '^COM' "$work/sim.out"

if [ ! -x "$bin/quelo4-probe" ]; then
    echo "demo: quelo4-probe is not built yet; the simulator ran and stopped." >&2
    exit 0
fi

channels="3:1=1,3:2=2,3:3=3,3:4=4,4:1=5,4:2=6,4:3=7,4:4=8"
# Every run of the demo happens on a private session bus whose activation finds the link server
# in the build tree.
dbus-run-session --config-file="$build/dbus-session.conf" -- bash -c '
    set -e
    echo
    echo "== quelo4-probe identify 3 4"
    "$0/quelo4-probe" identify 3 4
    echo
    echo "== quelo4-probe run --type 100 --ports 3,4 --channels $1 --seconds $2"
    "$0/quelo4-probe" run --type 100 --ports 3,4 --channels "$1" --seconds "$2"
' "$bin" "$channels" "$seconds"
