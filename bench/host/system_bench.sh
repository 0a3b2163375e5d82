#!/usr/bin/env bash
# Whole-system figures of the host program, measured on a run as the lab user starts it: the
# simulator with three analyzers, `orvex run` of a 12-channel Flow test on a private session bus.
# CPU times are read from the processes' own accounting (utime + stime), so nothing in the
# programs is changed for the measurement. Run it from a Release build with -DORVEX_BENCH=ON
# (sanitizers off):
#
#   bench/host/system_bench.sh BUILD cpu    CPU of orvex, link server and simulator over one
#                                           minute of a real-time run (the test guide window and
#                                           its live views shown, offscreen)
#   bench/host/system_bench.sh BUILD long   a time-scaled 100-hour run: orvex's CPU per result
#                                           tick (one tick per clock second) from hour 1 and from
#                                           hour 96 on; the document it wrote is kept for
#                                           bench_document (loading and saving)
#
# Settings: ORVEX_BENCH_SCALE (clock speed of the long run, default 1000), ORVEX_BENCH_OUT
# (where the long run's document goes, default BUILD/bench-output).
set -euo pipefail
build="$(cd "$1" && pwd)"
mode="$2"
bin="$build/bin"
export QT_QPA_PLATFORM=offscreen
work="$(mktemp -d "${TMPDIR:-/tmp}/orvex-bench.XXXXXX")"
export ORVEX_REGISTRY="$work/registry.ini"
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    export XDG_RUNTIME_DIR="$work/run"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
fi
case "$mode" in
    cpu) export ORVEX_TIME_SCALE=1 ;;
    long) export ORVEX_TIME_SCALE="${ORVEX_BENCH_SCALE:-1000}" ;;
    *) echo "usage: $0 BUILD cpu|long" >&2; exit 2 ;;
esac

sim_pid=""
cleanup() {
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

"$bin/quelo4-sim" --analyzers 3 --first-com 3 --noise 1 --control "$work/sim.ctl" > "$work/sim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 1 100); do
    grep -q '^READY' "$work/sim.out" 2>/dev/null && break
    sleep 0.1
done
grep -q '^READY' "$work/sim.out" || { cat "$work/sim.out"; echo "the simulator did not start" >&2; exit 1; }

channels="3:1=1,3:2=2,3:3=3,3:4=4,4:1=5,4:2=6,4:3=7,4:4=8,5:1=9,5:2=10,5:3=11,5:4=12"
if [ "$mode" = cpu ]; then
    # 120 mL/h until 4 mL: two minutes on every channel.
    doc="$work/cpu.xml"
    "$bin/orvex" new --type 100 --channels 12 --row "120#4#0#00:00:00" -o "$doc" >/dev/null
    out="$work/out"
else
    # 10 mL/h until 1000 mL: one hundred clock hours.
    out="${ORVEX_BENCH_OUT:-$build/bench-output}"
    mkdir -p "$out"
    doc="$out/long.xml"
    "$bin/orvex" new --type 100 --channels 12 --row "10#1000#0#00:00:00" -o "$doc" >/dev/null
fi

# The measuring part runs inside the private bus, where the link server is activated.
cat > "$work/inside.sh" <<'INSIDE'
#!/usr/bin/env bash
set -euo pipefail
bin="$1"; doc="$2"; out="$3"; channels="$4"; mode="$5"; sim_pid="$6"; work="$7"
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)
"$bin/orvex" run "$doc" --ports 3,4,5 --channels "$channels" --out "$out" > "$work/run.out" 2>&1 &
orvex_pid=$!
until grep -q 'running' "$work/run.out"; do
    kill -0 "$orvex_pid" 2>/dev/null || { cat "$work/run.out"; exit 1; }
    sleep 0.5
done
link_pid=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetConnectionUnixProcessID "string:${ORVEX_LINK_BUS_NAME:-com.brenk.OrvexQueloLink}" |
    awk '/uint32/ { print $2 }')
# The clock time of the run: the elapsed time of the newest progress line, in seconds.
clock() {
    grep -o 'channel  1  [0-9]*:[0-9][0-9]:[0-9][0-9]' "$work/run.out" | tail -1 |
        awk '{ split($3, t, ":"); print t[1] * 3600 + t[2] * 60 + t[3] }'
}
if [ "$mode" = cpu ]; then
    sleep 5
    # The machine's load next to the figures: on a shared machine only figures taken under a
    # similar load compare.
    load0=$(cut -d' ' -f1-3 /proc/loadavg)
    o0=$(ticks "$orvex_pid"); l0=$(ticks "$link_pid"); s0=$(ticks "$sim_pid"); t0=$(date +%s.%N)
    sleep 60
    o1=$(ticks "$orvex_pid"); l1=$(ticks "$link_pid"); s1=$(ticks "$sim_pid"); t1=$(date +%s.%N)
    load1=$(cut -d' ' -f1-3 /proc/loadavg)
    awk -v o=$((o1 - o0)) -v l=$((l1 - l0)) -v s=$((s1 - s0)) -v hz="$hz" -v t0="$t0" -v t1="$t1" \
        -v load0="$load0" -v load1="$load1" 'BEGIN {
        w = t1 - t0
        printf "window %.1f s real time, load average %s before, %s after\n", w, load0, load1
        printf "orvex        %6.3f %% of one core\n", 100 * o / hz / w
        printf "link server  %6.3f %% of one core\n", 100 * l / hz / w
        printf "simulator    %6.3f %% of one core\n", 100 * s / hz / w
        printf "whole system %6.3f %% of one core\n", 100 * (o + l + s) / hz / w
    }'
else
    # At the default speed the result timer's second is one real millisecond, the shortest
    # timer there is, so the run makes one result tick per clock second. From the given clock
    # time on, orvex's CPU over 8 real seconds (8000 ticks), per tick.
    span() {
        local from=$1 c0 c1 o0 o1 t0 t1
        until [ "$(clock || echo 0)" -ge "$from" ] 2>/dev/null; do
            kill -0 "$orvex_pid" 2>/dev/null || return 1
            sleep 0.1
        done
        c0=$(clock); o0=$(ticks "$orvex_pid"); t0=$(date +%s.%N)
        sleep 8
        c1=$(clock); o1=$(ticks "$orvex_pid"); t1=$(date +%s.%N)
        awk -v o=$((o1 - o0)) -v c=$((c1 - c0)) -v hz="$hz" -v t0="$t0" -v t1="$t1" -v from="$from" \
            -v scale="$ORVEX_TIME_SCALE" 'BEGIN {
            w = t1 - t0; tick_ms = 1000 / scale; if (tick_ms < 1) tick_ms = 1
            n = w * 1000 / tick_ms
            printf "hour %3d: %.1f s real, clock advanced %d s, %.0f ticks, orvex %.3f s CPU, %.1f us per tick\n",
                   from / 3600, w, c, n, o / hz, 1e6 * o / hz / n }'
    }
    span 3600
    span $((96 * 3600))
fi
wait "$orvex_pid" && status=0 || status=$?
tail -n 3 "$work/run.out"
echo "orvex run exit status $status"
INSIDE
chmod +x "$work/inside.sh"
dbus-run-session --config-file="$build/dbus-session.conf" -- \
    "$work/inside.sh" "$bin" "$doc" "$out" "$channels" "$mode" "$sim_pid" "$work"
