#!/usr/bin/env bash
# What the link server's last close of a port costs a lab user: the time from a headless run's row
# end (the analyzer's first "[END,k]") to the exit of `orvex run` on two analyzers, and an
# identification of four analyzers (`quelo4-probe identify 3,4,5,6`), each against a simulator
# that answers "[BYE]" and one that does not (--no-bye-reply). Run it on a Release build tree
# (the demo tree, build/demo, which `./run demo` and `./run shell` build):
#
#   bench/host/close_timing.sh BUILD [SIMULATOR] [ROUNDS]
#
# BUILD gives orvex, quelo4-probe, the link server and the bus configuration. SIMULATOR (default:
# BUILD's own) is the analyzer, so that a build older than the simulator's --no-bye-reply can be
# measured against it too. ROUNDS (default 3) of each; every figure is real milliseconds, at
# ORVEX_TIME_SCALE 20. The control socket of the simulator is read with python3.
set -euo pipefail
build="$(cd "$1" && pwd)"
sim="${2:-$build/bin/quelo4-sim}"
rounds="${3:-3}"
bin="$build/bin"
export QT_QPA_PLATFORM=offscreen
export ORVEX_TIME_SCALE=20
work="$(mktemp -d "${TMPDIR:-/tmp}/orvex-close.XXXXXX")"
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

# Waits until the simulator has received a stop on COM3 or COM4 and prints that moment (ms since
# the epoch); the simulator's received lines are asked every 10 ms.
cat > "$work/first_stop.py" <<'PY'
import socket, sys, time
path = sys.argv[1]
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.connect(path)
f = s.makefile("rw", newline="\n")
def ask(command):
    f.write(command + "\n"); f.flush()
    head = f.readline().split()
    lines = [f.readline() for _ in range(int(head[1]) if len(head) > 1 and head[0] == "OK" and head[1].isdigit() else 0)]
    return lines
while True:
    if any("[END," in line for com in ("3", "4") for line in ask("received " + com)):
        print(int(time.time() * 1000)); break
    time.sleep(0.01)
PY

for answers in "" --no-bye-reply; do
    name=answered
    [ -z "$answers" ] || name=unanswered
    "$sim" --analyzers 4 --first-com 3 --control "$work/sim.ctl" $answers > "$work/sim.out" 2>&1 &
    sim_pid=$!
    for _ in $(seq 1 100); do
        grep -q '^READY' "$work/sim.out" 2>/dev/null && break
        sleep 0.1
    done
    grep -q '^READY' "$work/sim.out" || { cat "$work/sim.out"; echo "the simulator did not start" >&2; exit 1; }
    for r in $(seq 1 "$rounds"); do
        "$bin/orvex" new --type 100 --channels 2 --row "600#0.2#0#00:00:00" -o "$work/run-$name-$r.xml" >/dev/null
    done
    dbus-run-session --config-file="$build/dbus-session.conf" --dbus-daemon="$build/quiet-dbus-daemon" -- bash -s "$bin" "$work" "$name" "$rounds" <<'INSIDE'
set -euo pipefail
bin="$1"; work="$2"; name="$3"; rounds="$4"
now() { date +%s%3N; }
for r in $(seq 1 "$rounds"); do
    t0=$(now)
    "$bin/quelo4-probe" identify 3,4,5,6 > "$work/identify.out" 2>&1 || { cat "$work/identify.out"; exit 1; }
    echo "identify 4 ports, [BYE] $name: $(($(now) - t0)) ms"
done
for r in $(seq 1 "$rounds"); do
    python3 -c 'import socket,sys; s=socket.socket(socket.AF_UNIX); s.connect(sys.argv[1]); [s.sendall(b"clear-received %d\n" % c) or s.recv(100) for c in (3, 4)]' "$work/sim.ctl"
    "$bin/orvex" run "$work/run-$name-$r.xml" --ports 3,4 --channels 3:1=1,4:1=2 > "$work/run.out" 2>&1 &
    run=$!
    stopped=$(python3 "$work/first_stop.py" "$work/sim.ctl")
    status=0
    wait "$run" || status=$?
    echo "row end to exit, [BYE] $name: $(($(now) - stopped)) ms (exit $status)"
done
INSIDE
    kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null || true
    sim_pid=""
done
