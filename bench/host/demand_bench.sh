#!/usr/bin/env bash
# What a headless PCA run with bolus demands costs on the session bus: `orvex run` of CHANNELS
# channels (4: one simulated analyzer; 12: three) with a demand every 7 s of each channel's clock,
# against the simulator at SCALE, on a private session bus of the build. Over a window of real
# time it counts the method calls to the link server (dbus-monitor --profile on that bus), in all
# and by member, and reads the CPU of orvex, the link server, the bus daemon and the simulator
# from their own accounting (utime + stime), so nothing in the programs is changed for it; and the
# pace of the result passes, from the result ticks each progress round of the run ends with
# (ORVEX_PRINT_RESULT_TICKS), stamped with the real time the round came at:
#
#   bench/host/demand_bench.sh BUILD CHANNELS SCALE [WINDOW]
#
# BUILD is a build folder with orvex, OrvexQueloLink, quelo4-sim and the plug-in (any build
# type; compare builds of one type). WINDOW is the window in real seconds (60 unless given); it
# starts once the run has gone 10 s of real time past its start. The run is then stopped with
# SIGINT. Settings: ORVEX_BENCH_KEEP=DIR keeps the monitor's log and the run's output there.
set -euo pipefail
build="$(cd "$1" && pwd)"
channels="$2"
scale="$3"
window="${4:-60}"
bin="$build/bin"
case "$channels" in
    4) analyzers=1 ;;
    12) analyzers=3 ;;
    *) echo "usage: $0 BUILD 4|12 SCALE [WINDOW]" >&2; exit 2 ;;
esac
export QT_QPA_PLATFORM=offscreen
export ORVEX_TIME_SCALE="$scale"
work="$(mktemp -d "${TMPDIR:-/tmp}/orvex-demand-bench.XXXXXX")"
export ORVEX_REGISTRY="$work/registry.ini"
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    export XDG_RUNTIME_DIR="$work/run"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
fi
sim_pid=""
cleanup() {
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null || true
    if [ -n "${ORVEX_BENCH_KEEP:-}" ]; then
        mkdir -p "$ORVEX_BENCH_KEEP"
        cp "$work"/*.out "$work"/monitor.log "$ORVEX_BENCH_KEEP"/ 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

# A pump that answers every demand with a short bolus (0.1 mL at 300 mL/h, 1.2 s, then a pause
# of 1 s), so that every demand 7 s apart is given.
"$bin/quelo4-sim" --analyzers "$analyzers" --first-com 3 --noise 1 --pca-basal-rate 10 \
    --pca-bolus-volume 0.1 --pca-pause 1 > "$work/sim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 1 100); do
    grep -q '^READY' "$work/sim.out" 2>/dev/null && break
    sleep 0.1
done
grep -q '^READY' "$work/sim.out" || { cat "$work/sim.out"; echo "the simulator did not start" >&2; exit 1; }

# Long enough for the window at any scale: the run is stopped after it.
run_clock=$(awk -v s="$scale" -v w="$window" 'BEGIN { printf "%d", (w + 40) * s + 60 }')
stop=$(printf '%02d:%02d:%02d' $((run_clock / 3600)) $((run_clock % 3600 / 60)) $((run_clock % 60)))
doc="$work/pca.xml"
"$bin/orvex" new --type 400 --channels "$channels" --row "0#10#00:02#50#0.1#0#1#$stop" -o "$doc" >/dev/null
chosen=""
ports=""
for a in $(seq 0 $((analyzers - 1))); do
    com=$((3 + a))
    ports="$ports${ports:+,}$com"
    for k in 1 2 3 4; do
        chosen="$chosen${chosen:+,}$com:$k=$((a * 4 + k))"
    done
done
demands=$(seq -s, 7 7 "$run_clock")

cat > "$work/inside.sh" <<'INSIDE'
#!/usr/bin/env bash
set -euo pipefail
bin="$1"; doc="$2"; ports="$3"; chosen="$4"; demands="$5"; window="$6"; sim_pid="$7"; work="$8"
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)
bus_pid=$(pgrep -P "$PPID" dbus-daemon | head -1)
dbus-monitor --session --profile > "$work/monitor.log" 2>/dev/null &
monitor_pid=$!
# Each progress round ends with the result ticks so far, stamped with the real time it came at.
# (The output file is there before the run, which the wait for its start reads.)
export ORVEX_PRINT_RESULT_TICKS=1
: > "$work/run.out"
"$bin/orvex" run "$doc" --ports "$ports" --channels "$chosen" --trigger "$demands" --out "$work/out" \
    > >(tee "$work/run.out" | perl -MTime::HiRes=time -ne '$| = 1; printf "%.3f %s", time, $_ if /^  result ticks /' \
        > "$work/ticks.out") 2>&1 &
run_pid=$!
until grep -q '): starting' "$work/run.out"; do
    kill -0 "$run_pid" 2>/dev/null || { cat "$work/run.out"; exit 1; }
    sleep 0.2
done
link_pid=""
link_name=""
for _ in $(seq 1 600); do
    link_name=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.GetNameOwner "string:${ORVEX_LINK_BUS_NAME:-com.brenk.OrvexQueloLink}" \
        2>/dev/null | awk -F'"' '/string/ { print $2 }') || true
    [ -n "$link_name" ] && link_pid=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus \
        /org/freedesktop/DBus org.freedesktop.DBus.GetConnectionUnixProcessID "string:$link_name" \
        2>/dev/null | awk '/uint32/ { print $2 }') || true
    [ -n "$link_pid" ] && break
    sleep 0.1
done
[ -n "$link_pid" ] || { cat "$work/run.out"; echo "the link server did not start" >&2; exit 1; }
# The start's waits on the analyzers are over well before this.
sleep 10
load0=$(cut -d' ' -f1-3 /proc/loadavg)
o0=$(ticks "$run_pid"); l0=$(ticks "$link_pid"); b0=$(ticks "$bus_pid"); s0=$(ticks "$sim_pid"); t0=$(date +%s.%N)
sleep "$window"
o1=$(ticks "$run_pid"); l1=$(ticks "$link_pid"); b1=$(ticks "$bus_pid"); s1=$(ticks "$sim_pid"); t1=$(date +%s.%N)
load1=$(cut -d' ' -f1-3 /proc/loadavg)
kill "$monitor_pid" 2>/dev/null || true
wait "$monitor_pid" 2>/dev/null || true
# The run's end (its report) is no part of the figures: a run that takes long over it is ended.
kill -INT "$run_pid" 2>/dev/null || true
for _ in $(seq 1 100); do
    kill -0 "$run_pid" 2>/dev/null || break
    sleep 0.2
done
kill -KILL "$run_pid" 2>/dev/null || true
wait "$run_pid" 2>/dev/null || true
given=$(grep -c 'Note: the bolus demand for .* is given late' "$work/run.out" || true)
awk -v o=$((o1 - o0)) -v l=$((l1 - l0)) -v b=$((b1 - b0)) -v s=$((s1 - s0)) -v hz="$hz" -v t0="$t0" \
    -v t1="$t1" -v load0="$load0" -v load1="$load1" 'BEGIN {
    w = t1 - t0
    printf "window %.1f s real time, load average %s before, %s after\n", w, load0, load1
    printf "orvex        %6.3f %% of one core\n", 100 * o / hz / w
    printf "link server  %6.3f %% of one core\n", 100 * l / hz / w
    printf "bus daemon   %6.3f %% of one core\n", 100 * b / hz / w
    printf "simulator    %6.3f %% of one core\n", 100 * s / hz / w
    printf "whole system %6.3f %% of one core\n", 100 * (o + l + b + s) / hz / w
}'
# Method calls ("mc") to the link server, by its unique or its well-known name, in the window.
awk -v t0="$t0" -v t1="$t1" -v name="$link_name" -v wk="${ORVEX_LINK_BUS_NAME:-com.brenk.OrvexQueloLink}" '
    $1 == "mc" && $2 >= t0 && $2 < t1 && ($5 == name || $5 == wk) { n++; m[$8]++ }
    END {
        w = t1 - t0
        printf "calls to the link server %.1f a second\n", n / w
        for (k in m) printf "  %-22s %7.2f a second\n", k, m[k] / w
    }' "$work/monitor.log" | { read -r head; echo "$head"; sort -k2 -rn; }
echo "demands given late by the run's own notes as they were given: $given"
# The result passes' pace in the window: ticks a second of real time over it, and the slowest
# span between two progress rounds (some 2 s apart while ticks come) against the clock's pace.
awk -v t0="$t0" -v t1="$t1" -v scale="$ORVEX_TIME_SCALE" '
    $1 >= t0 && $1 < t1 {
        if (n++ > 0) {
            rate = ($4 - k) / ($1 - t)
            if (slowest == "" || rate < slowest) { slowest = rate; at = $1 - t0; span = $1 - t }
        } else { k0 = $4; first = $1 }
        t = $1; k = $4
    }
    END {
        if (n < 2) { print "result ticks: fewer than two progress rounds in the window"; exit }
        printf "result ticks %.1f a second of real time (the clock gives %s), slowest %.1f a second over %.1f s from %.0f s into the window\n",
            (k - k0) / (t - first), scale, slowest, span, at
    }' "$work/ticks.out"
INSIDE
chmod +x "$work/inside.sh"
# The bus daemon's notes of each activation and configuration reload are left out.
dbus-run-session --config-file="$build/dbus-session.conf" -- \
    "$work/inside.sh" "$bin" "$doc" "$ports" "$chosen" "$demands" "$window" "$sim_pid" "$work" \
    2> >(grep -vE 'Reloaded configuration|Activating service|Successfully activated|fd limit|Monitoring connection' >&2)
