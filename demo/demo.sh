#!/usr/bin/env bash
# The main job: the lab user's Flow test on two simulated analyzers (eight channels), run by the
# host program `orvex` headless until each channel has delivered its volume (ten simulated
# minutes), then the result document and the report PDF it wrote.
#   ./run demo         the run, headless
#   ./run demo --gui   the host window on the same document (needs a desktop)
# Settings: ORVEX_TIME_SCALE (simulated seconds per real second, default 20) and
# ORVEX_DEMO_OUT (where the document and the report go, default build/demo-output).
set -euo pipefail
build="$1"; shift || true
gui=0
if [ "${1:-}" = "--gui" ]; then gui=1; shift; fi
bin="$build/bin"
export ORVEX_TIME_SCALE="${ORVEX_TIME_SCALE:-20}"
out="${ORVEX_DEMO_OUT:-$(dirname "$build")/demo-output}"
mkdir -p "$out"

work="$(mktemp -d "${TMPDIR:-/tmp}/orvex-demo.XXXXXX")"
export ORVEX_REGISTRY="$work/registry.ini"
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    export XDG_RUNTIME_DIR="$work/run"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
fi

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

doc="$out/flow-demo.xml"
# 120 mL/h until 20 mL: ten simulated minutes on each of the eight channels.
"$bin/orvex" new --type 100 --channels 8 --row "120#20#0#00:00:00" -o "$doc"

channels="3:1=1,3:2=2,3:3=3,3:4=4,4:1=5,4:2=6,4:3=7,4:4=8"
# Every run of the demo happens on a private session bus whose activation finds the link server
# in the build tree.
if [ "$gui" = 1 ]; then
    dbus-run-session --config-file="$build/dbus-session.conf" -- "$bin/orvex" "$doc"
    exit 0
fi
echo
echo "== orvex run $doc --ports 3,4 --channels $channels --out $out --screenshots"
status=0
dbus-run-session --config-file="$build/dbus-session.conf" -- \
    "$bin/orvex" run "$doc" --ports 3,4 --channels "$channels" --out "$out" --screenshots || status=$?
exit "$status"
