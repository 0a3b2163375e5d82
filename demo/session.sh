#!/usr/bin/env bash
# A lab session on a build tree: the build's `orvex` and `quelo4-sim` on PATH and a private
# session bus whose activation starts the build's link server, which `orvex run` talks to.
#   demo/session.sh BUILD [--sim [N] [-- SIMULATOR OPTIONS [--]]] [COMMAND [ARGUMENT...]]
# --sim N: N simulated analyzers (default 2) on COM3, COM4, ..., entered in a registry file of
# the session's own, so the user's COM port map stays as it is; ORVEX_TIME_SCALE is 20 unless
# set. The options after "--" (up to a second "--" or the end) go to the simulator as well
# (quelo4-sim --help): the pump's own values for Dual Flow and PCA, say. Without --sim the COM
# port map is the user's (ORVEX_REGISTRY, else ~/.config/orvex/registry.ini) and the clock runs
# at ORVEX_TIME_SCALE (unset: real time).
# Runs the command in the session (its exit status is the session's), else an interactive
# shell; the simulator ends with the session. With --sim the session names the simulator's
# control socket and sets ORVEX_SIM_CONTROL to it, for quelo4-sim --send.
# A bad option or value (a --sim that is no number of analyzers, a simulator option without its
# "--", a command that is not there, an ORVEX_TIME_SCALE the programs cannot take) is refused with
# status 2 before anything starts; a simulator option or value the simulator refuses, with its
# one line naming it. Simulator options that ask for its usage or its build (-- --help) get its
# answer and status 0, and no session. The session works in the folder it was opened from.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "$1" && pwd)"; shift || true
bin="$build/bin"
source "$here/options.sh"
session_options session "$bin" "$@" || exit 2
set -- ${session_command[@]+"${session_command[@]}"}
export PATH="$bin:$PATH"

work="$(mktemp -d "${TMPDIR:-/tmp}/orvex-session.XXXXXX")"
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    export XDG_RUNTIME_DIR="$work/run"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
fi
sim_pid=""
bus_pid=""
cleanup() {
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null || true
    [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null && wait "$bus_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
# Ctrl-C is the command's: the session waits for it to end (a run saves what it measured) and
# ends with its status. A termination signal ends the session once the command has ended.
trap ':' INT
trap 'exit 143' TERM HUP

if [ "$analyzers" -gt 0 ]; then
    export ORVEX_TIME_SCALE="${ORVEX_TIME_SCALE:-20}"
    export ORVEX_REGISTRY="$work/registry.ini"
    # In a session of its own, as the link server is: the terminal's Ctrl-C goes to the whole
    # foreground process group, and is the run's to take, not the analyzers'.
    setsid "$bin/quelo4-sim" --analyzers "$analyzers" --first-com 3 --noise 1 --control "$work/sim.ctl" \
        ${sim_options[@]+"${sim_options[@]}"} > "$work/sim.out" 2>&1 &
    sim_pid=$!
    for _ in $(seq 1 100); do
        grep -q '^READY' "$work/sim.out" 2>/dev/null && break
        if ! kill -0 "$sim_pid" 2>/dev/null; then
            # Its own status: 2 for an option it does not know, which its message names.
            sim_status=0
            wait "$sim_pid" || sim_status=$?
            sim_pid=""
            if [ "$sim_status" -eq 2 ]; then
                # An option or value it refused: its one line naming it, not its whole usage.
                refused="$(grep -m 1 '^quelo4-sim: ' "$work/sim.out" || true)"
                echo "session: the simulator did not start: ${refused:-it refused its options} (quelo4-sim --help lists its options)" >&2
                exit 2
            fi
            # It answered what it was asked (--help, --version) and ended: its answer is the
            # session's, which starts no analyzers for a command.
            if [ "$sim_status" -eq 0 ]; then
                cat "$work/sim.out"
                if [ $# -gt 0 ]; then
                    echo "session: the simulator answered its options and simulates no analyzers, so \"$1\" was not run" >&2
                    exit 2
                fi
                exit 0
            fi
            cat "$work/sim.out" >&2
            echo "session: the simulator did not start" >&2
            exit 1
        fi
        sleep 0.1
    done
    grep -q '^READY' "$work/sim.out" || { echo "session: the simulator is not ready" >&2; exit 1; }
    echo "Simulated analyzers (time scale $ORVEX_TIME_SCALE):"
    grep '^COM' "$work/sim.out"
    # The simulator's controls (a pump started, an alarm, a silent analyzer) reach it through
    # its control socket: quelo4-sim --send finds it here.
    export ORVEX_SIM_CONTROL="$work/sim.ctl"
    echo "Simulator control socket: $ORVEX_SIM_CONTROL (quelo4-sim --send COMMAND, e.g. quelo4-sim --send channel 3 1;"
    echo "quelo4-sim --help lists the commands)"
fi

# The bus: the daemon runs in a session of its own, where the terminal's Ctrl-C does not reach
# it, so a run that Ctrl-C interrupts keeps its bus (and its link server) while it stops its
# channels and saves. Its configuration finds the link server's activation file in the build
# tree; the link server it starts inherits this environment (the registry, the time scale).
setsid "$build/quiet-dbus-daemon" --config-file="$build/dbus-session.conf" --nofork --print-address=3 \
    3>"$work/bus.address" &
bus_pid=$!
for _ in $(seq 1 100); do
    [ -s "$work/bus.address" ] && break
    kill -0 "$bus_pid" 2>/dev/null || { echo "session: the session bus did not start" >&2; exit 1; }
    sleep 0.05
done
DBUS_SESSION_BUS_ADDRESS="$(head -n 1 "$work/bus.address")"
[ -n "$DBUS_SESSION_BUS_ADDRESS" ] || { echo "session: the session bus gave no address" >&2; exit 1; }
export DBUS_SESSION_BUS_ADDRESS

status=0
if [ $# -gt 0 ]; then
    "$@" || status=$?
else
    echo "orvex session: orvex is on PATH (orvex help); leave with exit."
    "${SHELL:-bash}" -i || status=$?
fi
exit "$status"
