#!/usr/bin/env bash
# What a twelve-channel Flow run costs, one build beside another: `orvex run` of a Flow test of
# twelve channels on three simulated analyzers at real time (120 mL/h until 10 mL, longer than the
# window), on a private session bus of each build. The builds take turns (A B, then B A, ...), so
# that a load that rises or falls over the rounds weighs on each alike; every figure is printed
# with the machine's load average beside it. CPU is read from the processes' own accounting
# (utime + stime), so nothing in the programs is changed for it:
#
#   bench/host/flow_cpu_compare.sh ROUNDS WINDOW BUILD...
#
# BUILD is a build folder with orvex, OrvexQueloLink, quelo4-sim and the plug-in; compare builds
# of one type with the sanitizers off. WINDOW is in real seconds; it starts 15 s after the run's
# start, once the start's waits on the analyzers are over. The run is then stopped with SIGINT.
# ORVEX_TIME_SCALE runs the analyzers faster (1 unless set). ORVEX_BENCH_PERF=DIR records orvex
# with `perf record -g` over the window, a file per build and round in DIR.
# ORVEX_BENCH_TOGETHER=1 runs the builds of a round at the same time instead, each with its own
# simulator and bus: on a shared machine whose speed drifts from minute to minute (one build's
# figure moved by a fifth between two quiet runs) the builds of a round then see the same machine,
# and their ratio, round by round, is what compares.
# ORVEX_BENCH_CALLGRIND=DIR runs orvex under valgrind's callgrind, counting instructions over the
# window only (a file per build and round in DIR): a count that the machine's drift leaves alone,
# with the functions that make it up (callgrind_annotate). Under it orvex runs some fifty times
# slower, which twelve channels at real time still leave it room for; its CPU figure is then the
# instrumented program's.
set -euo pipefail
rounds="$1"
window="$2"
shift 2
[ $# -ge 1 ] || { echo "usage: $0 ROUNDS WINDOW BUILD..." >&2; exit 2; }
export QT_QPA_PLATFORM=offscreen
export ORVEX_TIME_SCALE="${ORVEX_TIME_SCALE:-1}"

one_run() {
    local build="$1" label="$2" bin work sim_pid status
    bin="$build/bin"
    work="$(mktemp -d "${TMPDIR:-/tmp}/orvex-flow-cpu.XXXXXX")"
    (
        export ORVEX_REGISTRY="$work/registry.ini"
        export XDG_RUNTIME_DIR="$work/run"
        mkdir -m 700 "$XDG_RUNTIME_DIR"
        "$bin/quelo4-sim" --analyzers 3 --first-com 3 --noise 1 > "$work/sim.out" 2>&1 &
        sim_pid=$!
        trap 'kill "$sim_pid" 2>/dev/null; wait "$sim_pid" 2>/dev/null; rm -rf "$work"' EXIT
        for _ in $(seq 1 100); do
            grep -q '^READY' "$work/sim.out" 2>/dev/null && break
            sleep 0.1
        done
        grep -q '^READY' "$work/sim.out" || { cat "$work/sim.out"; echo "the simulator did not start" >&2; exit 1; }
        "$bin/orvex" new --type 100 --channels 12 --row "120#10#0#00:00:00" -o "$work/flow.xml" >/dev/null
        cat > "$work/inside.sh" <<'INSIDE'
#!/usr/bin/env bash
set -euo pipefail
bin="$1"; work="$2"; window="$3"; sim_pid="$4"; label="$5"
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)
bus_pid=$(pgrep -P "$PPID" dbus-daemon | head -1)
channels="3:1=1,3:2=2,3:3=3,3:4=4,4:1=5,4:2=6,4:3=7,4:4=8,5:1=9,5:2=10,5:3=11,5:4=12"
grind=()
if [ -n "${ORVEX_BENCH_CALLGRIND:-}" ]; then
    mkdir -p "$ORVEX_BENCH_CALLGRIND"
    grind=(valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$ORVEX_BENCH_CALLGRIND/${label// /-}.out")
fi
"${grind[@]}" "$bin/orvex" run "$work/flow.xml" --ports 3,4,5 --channels "$channels" --out "$work/out" > "$work/run.out" 2>&1 &
run_pid=$!
until grep -q '): starting' "$work/run.out"; do
    kill -0 "$run_pid" 2>/dev/null || { cat "$work/run.out"; exit 1; }
    sleep 0.2
done
link_pid=""
for _ in $(seq 1 600); do
    link_pid=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.GetConnectionUnixProcessID "string:${ORVEX_LINK_BUS_NAME:-com.brenk.OrvexQueloLink}" \
        2>/dev/null | awk '/uint32/ { print $2 }') || true
    [ -n "$link_pid" ] && break
    sleep 0.1
done
[ -n "$link_pid" ] || { cat "$work/run.out"; echo "the link server did not start" >&2; exit 1; }
sleep 15
[ ${#grind[@]} -gt 0 ] && callgrind_control -i on "$run_pid" > /dev/null 2>&1
perf_pid=""
if [ -n "${ORVEX_BENCH_PERF:-}" ]; then
    mkdir -p "$ORVEX_BENCH_PERF"
    perf record -q -g -p "$run_pid" -o "$ORVEX_BENCH_PERF/$label.data" > /dev/null 2>&1 &
    perf_pid=$!
fi
load0=$(cut -d' ' -f1 /proc/loadavg)
o0=$(ticks "$run_pid"); l0=$(ticks "$link_pid"); b0=$(ticks "$bus_pid"); s0=$(ticks "$sim_pid"); t0=$(date +%s.%N)
sleep "$window"
o1=$(ticks "$run_pid"); l1=$(ticks "$link_pid"); b1=$(ticks "$bus_pid"); s1=$(ticks "$sim_pid"); t1=$(date +%s.%N)
load1=$(cut -d' ' -f1 /proc/loadavg)
if [ ${#grind[@]} -gt 0 ]; then
    callgrind_control -i off "$run_pid" > /dev/null 2>&1
    callgrind_control -d "$run_pid" > /dev/null 2>&1
fi
[ -n "$perf_pid" ] && { kill -INT "$perf_pid" 2>/dev/null || true; wait "$perf_pid" 2>/dev/null || true; }
kill -INT "$run_pid" 2>/dev/null || true
for _ in $(seq 1 100); do
    kill -0 "$run_pid" 2>/dev/null || break
    sleep 0.2
done
kill -KILL "$run_pid" 2>/dev/null || true
wait "$run_pid" 2>/dev/null || true
awk -v o=$((o1 - o0)) -v l=$((l1 - l0)) -v b=$((b1 - b0)) -v s=$((s1 - s0)) -v hz="$hz" -v t0="$t0" \
    -v t1="$t1" -v load0="$load0" -v load1="$load1" -v label="$label" 'BEGIN {
    w = t1 - t0
    printf "%-28s load %5s-%-5s  orvex %6.3f %%  link server %6.3f %%  bus %6.3f %%  simulator %6.3f %%  (%.0f s)\n",
        label, load0, load1, 100 * o / hz / w, 100 * l / hz / w, 100 * b / hz / w, 100 * s / hz / w, w
}'
if [ ${#grind[@]} -gt 0 ]; then
    # The window's dump is the first numbered one; the program's end writes the file named.
    dump="$ORVEX_BENCH_CALLGRIND/${label// /-}.out.1"
    ir=$(callgrind_annotate "$dump" 2>/dev/null | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }')
    awk -v ir="$ir" -v w="$window" -v label="$label" 'BEGIN {
        printf "%-28s orvex %.1f million instructions a second of the window (%s)\n", label, ir / w / 1e6, "callgrind" }'
fi
INSIDE
        chmod +x "$work/inside.sh"
        dbus-run-session --config-file="$build/dbus-session.conf" -- \
            "$work/inside.sh" "$bin" "$work" "$window" "$sim_pid" "$label" \
            2> >(grep -vE 'Reloaded configuration|Activating service|Successfully activated|fd limit' >&2)
    )
}

builds=("$@")
for r in $(seq 1 "$rounds"); do
    order=("${builds[@]}")
    # Every other round the other way round.
    if [ $((r % 2)) -eq 0 ]; then
        order=()
        for ((i = ${#builds[@]} - 1; i >= 0; i--)); do order+=("${builds[$i]}"); done
    fi
    if [ "${ORVEX_BENCH_TOGETHER:-0}" = 1 ]; then
        outs=()
        pids=()
        for b in "${order[@]}"; do
            o="$(mktemp "${TMPDIR:-/tmp}/orvex-flow-cpu-round.XXXXXX")"
            outs+=("$o")
            one_run "$(cd "$b" && pwd)" "round $r $(basename "$(dirname "$(cd "$b" && pwd)")")" > "$o" 2>&1 &
            pids+=($!)
        done
        for p in "${pids[@]}"; do wait "$p" || true; done
        for o in "${outs[@]}"; do cat "$o"; rm -f "$o"; done
    else
        for b in "${order[@]}"; do
            one_run "$(cd "$b" && pwd)" "round $r $(basename "$(dirname "$(cd "$b" && pwd)")")"
        done
    fi
done
