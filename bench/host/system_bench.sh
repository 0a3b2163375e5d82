#!/usr/bin/env bash
# Whole-system figures of the host program, measured on a run as the lab user starts it: the
# simulator with three analyzers, `orvex run` of a 12-channel Flow test on a private session bus.
# CPU times are read from the processes' own accounting (utime + stime), so nothing in the
# programs is changed for the measurement. Run it from a Release build with -DORVEX_BENCH=ON
# (sanitizers off):
#
#   bench/host/system_bench.sh BUILD cpu    CPU of orvex, link server and simulator over one
#                                           minute of a real-time run (the test guide window and
#                                           its live views shown, offscreen); beside it, at the
#                                           same time, the same run without views (bare), and the
#                                           ratio of the two whole systems
#   bench/host/system_bench.sh BUILD bare   the same twelve channels collected once a clock
#                                           second by quelo4-probe: the instrument library, the
#                                           link server and the simulator without a host program
#                                           or any view
#   bench/host/system_bench.sh BUILD long   a time-scaled 100-hour run: orvex's CPU per clock
#                                           second at the run's start and from hour 96 on, each
#                                           over some 8 real seconds (the result ticks counted
#                                           beside it); the document it wrote is kept for
#                                           bench_document (loading and saving)
#
# Settings: ORVEX_BENCH_SCALE (clock speed of the long run, default 1000), ORVEX_BENCH_OUT
# (where the long run's document goes, default BUILD/bench-output), ORVEX_BENCH_HEAPTRACK (a
# file name: orvex runs under heaptrack, which records its heap there, and the run ends with
# orvex's peak heap, the saving of its document and its report included; the CPU figures are
# orvex's own, the profiler's work inside it included).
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
    cpu | bare) export ORVEX_TIME_SCALE=1 ;;
    long) export ORVEX_TIME_SCALE="${ORVEX_BENCH_SCALE:-1000}" ;;
    *) echo "usage: $0 BUILD cpu|bare|long" >&2; exit 2 ;;
esac

sim_pid=""
bare_pid=""
cleanup() {
    [ -n "$bare_pid" ] && kill "$bare_pid" 2>/dev/null && wait "$bare_pid" 2>/dev/null || true
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

# The run without views goes on at the same time as the measured one, on a simulator, a session
# bus and a COM port map of its own: both see the same load, so their ratio holds where the
# machine's load makes the figures themselves vary.
if [ "$mode" = cpu ]; then
    "$0" "$build" bare > "$work/bare.out" 2>&1 &
    bare_pid=$!
fi

"$bin/quelo4-sim" --analyzers 3 --first-com 3 --noise 1 --control "$work/sim.ctl" > "$work/sim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 1 100); do
    grep -q '^READY' "$work/sim.out" 2>/dev/null && break
    sleep 0.1
done
grep -q '^READY' "$work/sim.out" || { cat "$work/sim.out"; echo "the simulator did not start" >&2; exit 1; }

channels="3:1=1,3:2=2,3:3=3,3:4=4,4:1=5,4:2=6,4:3=7,4:4=8,5:1=9,5:2=10,5:3=11,5:4=12"
if [ "$mode" = bare ]; then
    doc=""
    out="$work/out"
elif [ "$mode" = cpu ]; then
    # 120 mL/h until 4 mL: two minutes on every channel.
    doc="$work/cpu.xml"
    "$bin/orvex" new --type 100 --channels 12 --row "120#4#0#00:00:00" -o "$doc" >/dev/null
    out="$work/out"
else
    # 10 mL/h until 1000 mL: one hundred clock hours.
    out="${ORVEX_BENCH_OUT:-$build/bench-output}"
    mkdir -p "$out"
    doc="$out/long.xml"
    # The document of the last long run, with its results, is made afresh.
    "$bin/orvex" new --type 100 --channels 12 --row "10#1000#0#00:00:00" -o "$doc" --force >/dev/null
fi

# The measuring part runs inside the private bus, where the link server is activated.
cat > "$work/inside.sh" <<'INSIDE'
#!/usr/bin/env bash
set -euo pipefail
bin="$1"; doc="$2"; out="$3"; channels="$4"; mode="$5"; sim_pid="$6"; work="$7"
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)
heap="${ORVEX_BENCH_HEAPTRACK:-}"
# Each progress round then ends with the count of the result timer's ticks, which the long mode reads.
export ORVEX_PRINT_RESULT_TICKS=1
if [ "$mode" = bare ]; then
    # 120 mL/h until 4 mL on every channel, as the cpu run's document has it.
    rows=$(printf '120#4#0#00:00:00,%.0s' $(seq 1 12))
    "$bin/quelo4-probe" run --type 100 --ports 3,4,5 --channels "$channels" --rows "${rows%,}" --seconds 100 \
        > "$work/run.out" 2>&1 &
    started='^started'
elif [ -n "$heap" ]; then
    heaptrack -o "$heap" "$bin/orvex" run "$doc" --ports 3,4,5 --channels "$channels" --out "$out" > "$work/run.out" 2>&1 &
    started='): starting'
else
    "$bin/orvex" run "$doc" --ports 3,4,5 --channels "$channels" --out "$out" > "$work/run.out" 2>&1 &
    started='): starting'
fi
# What was started: orvex, the probe of the run without views, or the profiler that runs orvex.
run_pid=$!
until grep -q "$started" "$work/run.out"; do
    kill -0 "$run_pid" 2>/dev/null || { cat "$work/run.out"; exit 1; }
    sleep 0.5
done
# The process whose CPU is read: the one started, or under the profiler the orvex process it
# runs (a child of its script, or further down), never the script itself.
orvex_pid="$run_pid"
if [ -n "$heap" ] && [ "$mode" != bare ]; then
    orvex_pid=""
    parents="$run_pid"
    while [ -z "$orvex_pid" ] && [ -n "$parents" ]; do
        children=""
        for p in $parents; do
            for c in $(pgrep -P "$p" || true); do
                if [ "$(cat "/proc/$c/comm" 2>/dev/null)" = orvex ]; then
                    orvex_pid=$c
                    break 2
                fi
                children="$children $c"
            done
        done
        parents="$children"
    done
    [ -n "$orvex_pid" ] || { echo "no orvex process under the profiler" >&2; exit 1; }
fi
# The server is started by the bus at the run's first call to it, which may come well after
# "starting": wait for its name to have an owner.
link_pid=""
for _ in $(seq 1 600); do
    link_pid=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.GetConnectionUnixProcessID "string:${ORVEX_LINK_BUS_NAME:-com.brenk.OrvexQueloLink}" \
        2>/dev/null | awk '/uint32/ { print $2 }') || true
    [ -n "$link_pid" ] && break
    kill -0 "$run_pid" 2>/dev/null || { cat "$work/run.out"; exit 1; }
    sleep 0.1
done
[ -n "$link_pid" ] || { cat "$work/run.out"; echo "the link server did not start" >&2; exit 1; }
# The clock time of the run: the elapsed time of the newest progress line, in seconds.
clock() {
    grep -o 'channel  1  [0-9]*:[0-9][0-9]:[0-9][0-9]' "$work/run.out" | tail -1 |
        awk '{ split($3, t, ":"); print t[1] * 3600 + t[2] * 60 + t[3] }'
}
if [ "$mode" != long ]; then
    sleep 5
    # The machine's load next to the figures: on a shared machine only figures taken under a
    # similar load compare.
    load0=$(cut -d' ' -f1-3 /proc/loadavg)
    o0=$(ticks "$orvex_pid"); l0=$(ticks "$link_pid"); s0=$(ticks "$sim_pid"); t0=$(date +%s.%N)
    sleep 60
    o1=$(ticks "$orvex_pid"); l1=$(ticks "$link_pid"); s1=$(ticks "$sim_pid"); t1=$(date +%s.%N)
    load1=$(cut -d' ' -f1-3 /proc/loadavg)
    name=orvex
    [ "$mode" = bare ] && name=probe
    awk -v o=$((o1 - o0)) -v l=$((l1 - l0)) -v s=$((s1 - s0)) -v hz="$hz" -v t0="$t0" -v t1="$t1" \
        -v load0="$load0" -v load1="$load1" -v name="$name" 'BEGIN {
        w = t1 - t0
        printf "window %.1f s real time, load average %s before, %s after\n", w, load0, load1
        printf "%-12s %6.3f %% of one core\n", name, 100 * o / hz / w
        printf "link server  %6.3f %% of one core\n", 100 * l / hz / w
        printf "simulator    %6.3f %% of one core\n", 100 * s / hz / w
        printf "whole system %6.3f %% of one core\n", 100 * (o + l + s) / hz / w
    }'
else
    # At the default speed the result timer's second is one real millisecond, the shortest
    # timer there is: one result tick per clock second while orvex keeps up, fewer when it does
    # not, each tick then taking more records. So the figure is orvex's CPU per clock second of
    # the run, what one second of a test costs however many ticks it took: from the first
    # progress round (every 2 s of real time) at or after the given clock time to the first round
    # 8 real seconds later, orvex's CPU over the clock time the run advanced. orvex counts the
    # ticks of its result timer in every round; they are given beside it.
    rounds() { grep -c '^  result ticks ' "$work/run.out" || true; }
    ticks_now() { grep '^  result ticks ' "$work/run.out" | tail -1 | awk '{ print $3 }'; }
    # Waits for the next progress round and notes its tick count, orvex's CPU and the time.
    next_round() {
        local seen
        seen=$(rounds)
        until [ "$(rounds)" -gt "$seen" ]; do
            kill -0 "$run_pid" 2>/dev/null || return 1
            sleep 0.05
        done
        round_ticks=$(ticks_now); round_cpu=$(ticks "$orvex_pid"); round_time=$(date +%s.%N)
        round_clock=$(clock)
    }
    span() {
        local from=$1 k0 k1 o0 o1 t0 t1 c0 c1
        until [ "$(clock || echo 0)" -ge "$from" ] 2>/dev/null; do
            kill -0 "$run_pid" 2>/dev/null || return 1
            sleep 0.1
        done
        next_round || return 1
        k0=$round_ticks; o0=$round_cpu; t0=$round_time; c0=$round_clock
        sleep 7
        next_round || return 1
        k1=$round_ticks; o1=$round_cpu; t1=$round_time; c1=$round_clock
        awk -v o=$((o1 - o0)) -v n=$((k1 - k0)) -v c=$((c1 - c0)) -v hz="$hz" -v t0="$t0" -v t1="$t1" \
            -v c0="$c0" -v load="$(cut -d' ' -f1-3 /proc/loadavg)" 'BEGIN {
            w = t1 - t0
            printf "from %02d:%02d:%02d: %.1f s real, clock advanced %d s, orvex %.3f s CPU, %.1f us CPU per clock second (%d result ticks counted; load average %s)\n",
                   c0 / 3600, (c0 % 3600) / 60, c0 % 60, w, c, o / hz, (c > 0 ? 1e6 * o / hz / c : 0), n, load }'
    }
    # The run's start, once the start's waits on the analyzers are over, and its end.
    span 60
    span $((96 * 3600))
fi
if [ "$mode" = bare ]; then
    # The probe's run goes on to its --seconds; the window is all that is asked of it.
    kill -INT "$run_pid" 2>/dev/null || true
    wait "$run_pid" 2>/dev/null || true
    exit 0
fi
wait "$run_pid" && status=0 || status=$?
if [ -n "$heap" ]; then
    grep -E '^(Element|Result document|Report|orvex:)' "$work/run.out" | tail -n 3
else
    tail -n 3 "$work/run.out"
fi
echo "orvex run exit status $status"
if [ -n "$heap" ]; then
    heaptrack_print -f "$(ls "$heap"*.zst | head -1)" 2>/dev/null | grep -i 'peak heap memory consumption' -A1
fi
INSIDE
chmod +x "$work/inside.sh"
dbus-run-session --config-file="$build/dbus-session.conf" -- \
    "$work/inside.sh" "$bin" "$doc" "$out" "$channels" "$mode" "$sim_pid" "$work" |
    tee "$work/measured.out"
if [ "$mode" = cpu ]; then
    wait "$bare_pid" || true
    bare_pid=""
    echo "without views (quelo4-probe, at the same time):"
    grep -E '^(window|probe|link server|simulator|whole system)' "$work/bare.out" | sed 's/^/  /'
    with=$(awk '/^whole system/ { print $3 }' "$work/measured.out")
    without=$(awk '/^whole system/ { print $3 }' "$work/bare.out")
    if [ -n "$with" ] && [ -n "$without" ]; then
        awk -v a="$with" -v b="$without" 'BEGIN {
            if (b > 0) printf "whole system with views / without views: %.2f\n", a / b }'
    else
        echo "the run without views gave no figure:"
        tail -n 5 "$work/bare.out"
    fi
fi
