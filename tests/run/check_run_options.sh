#!/usr/bin/env bash
# ./run as a new user meets it: its help describes every command and the options of each; an
# unknown command, option or value is refused with a message naming it and status 2 before
# anything is installed or built; the lab session and the demo refuse the same when run on their
# own; and a build with nothing to do does not announce its glob check.
# The scripts run from a copy of the source tree's, with stand-ins for cmake and the package
# tools on PATH that note every call: nothing is built or installed here.
set -uo pipefail
source_dir="${1:?usage: check_run_options.sh SOURCE_DIR}"
work="$(mktemp -d "${TMPDIR:-/tmp}/run-options.XXXXXX")"
trap 'rm -rf "$work"' EXIT

tree="$work/tree"
mkdir -p "$tree/demo" "$work/stubs" "$work/fakebuild/bin"
cp "$source_dir/run" "$tree/run"
cp "$source_dir/demo/options.sh" "$source_dir/demo/session.sh" "$source_dir/demo/demo.sh" "$tree/demo/"
calls="$work/calls"
: > "$calls"

# The stand-ins: a build that has nothing to do (as ninja says it on a built tree), every package
# installed, the decimal-comma locale there; whatever would install or run something notes it.
stub() {
    printf '#!/usr/bin/env bash\necho "%s $*" >> "%s"\n%s\n' "$1" "$calls" "$2" > "$work/stubs/$1"
    chmod +x "$work/stubs/$1"
}
stub cmake 'case " $* " in *" --build "*) echo "[0/2] Re-checking globbed directories..."; echo "ninja: no work to do.";; esac'
stub dpkg-query 'for p in "$@"; do [[ "$p" == -* ]] || echo "$p install ok installed"; done'
stub locale 'echo de_DE.utf8'
stub apt-get 'exit 1'
stub sudo 'exit 1'
stub ctest 'exit 0'
stub dbus-run-session 'exit 0'
# A simulator that refuses an option as the real one does: its one line, then its whole usage.
cat > "$work/fakebuild/bin/quelo4-sim" <<'SIM'
#!/usr/bin/env bash
echo "quelo4-sim: unknown option: ${*: -1}" >&2
printf 'usage: quelo4-sim [options]\n  --analyzers N  simulated analyzers, 1-16 (1)\n  --noise PCT    spread (0)\n' >&2
exit 2
SIM
chmod +x "$work/fakebuild/bin/quelo4-sim"
# A bus daemon that gives an address and waits, as the build's does; nothing talks to it here.
printf '#!/usr/bin/env bash\necho "unix:path=%s/no-bus" >&3\nexec sleep 60\n' "$work" > "$work/fakebuild/quiet-dbus-daemon"
chmod +x "$work/fakebuild/quiet-dbus-daemon"
export PATH="$work/stubs:$PATH"

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# run_case LABEL STATUS TEXT COMMAND...: the command ends with STATUS and its output (stdout and
# stderr together) holds TEXT.
run_case() {
    local label="$1" want="$2" text="$3"
    shift 3
    local out status
    out="$("$@" 2>&1)"
    status=$?
    [ "$status" -eq "$want" ] || fail "$label: exit status $status, not $want; output: $out"
    [[ "$out" == *"$text"* ]] || fail "$label: the output does not hold \"$text\": $out"
    case "$out" in
        *"command not found"* | *"line "[0-9]*": "*) fail "$label: the shell's own error: $out" ;;
    esac
}

# The help, however it is asked for: every command and how a session's options go.
for ask in --help help -h "shell --help" "demo --help"; do
    # shellcheck disable=SC2086
    out="$("$tree/run" $ask 2>&1)"
    status=$?
    [ "$status" -eq 0 ] || fail "./run $ask: exit status $status"
    for text in "./run demo [--gui]" "./run test" "./run build" "./run shell [--sim [N] [-- SIMULATOR OPTIONS [--]]]" \
        "--sim N: N simulated analyzers" "follow a \"--\" after --sim N" "second \"--\" ends them"; do
        [[ "$out" == *"$text"* ]] || fail "./run $ask: the help does not hold \"$text\": $out"
    done
done

# Refused, each with its message and status 2.
while IFS='|' read -r args text; do
    [ -n "$args" ] || continue
    # shellcheck disable=SC2086
    run_case "./run $args" 2 "$text" "$tree/run" $args
done <<'EOF'
bogus|./run: unknown command "bogus"
shell --sim three|./run shell: "three" is neither a number of analyzers (--sim 3) nor a command
shell --bogus|./run shell: unknown option "--bogus"
shell --sim 2 --dual-primary-volume 2|./run shell: unknown option "--dual-primary-volume"; options for the simulator go after "--": --sim 2 -- --dual-primary-volume 2
shell --sim --pca-basal-rate 5|options for the simulator go after "--": --sim 2 -- --pca-basal-rate 5
shell --sim 1 --clock-rate 0.98 true|./run shell: unknown option "--clock-rate"; options for the simulator go after "--": --sim 1 -- --clock-rate 0.98 -- true
shell --sim 3 --no-bye-reply orvex help|options for the simulator go after "--": --sim 3 -- --no-bye-reply -- orvex help
shell --sim 0|./run shell: --sim 0: the simulator has 1 to 16 analyzers
shell --sim -1|./run shell: --sim -1: the simulator has 1 to 16 analyzers
shell --sim 1.5|./run shell: --sim 1.5: the simulator has 1 to 16 analyzers
shell --sim 17|./run shell: --sim 17: the simulator has 1 to 16 analyzers
shell -- --noise 1|./run shell: simulator options (after "--") need --sim first
shell --sim 2 --|./run shell: "--" after --sim is followed by simulator options
shell no-such-command-here|./run shell: "no-such-command-here" is no command
shell --sim 1 orvx tests|./run shell: "orvx" is no command
shell --sim 1 -- --clock-rate 0.98 orvex tests|./run shell: "orvex" is a command: a second "--" goes between the simulator's options and it: --sim 1 -- --clock-rate 0.98 -- orvex tests
shell --sim 3 -- --no-bye-reply orvex help|a second "--" goes between the simulator's options and it: --sim 3 -- --no-bye-reply -- orvex help
shell --sim 1 -- orvex tests|./run shell: "orvex" is a command, not a simulator option: --sim 1 orvex tests
shell --sim 1 -- --noise 1 -- --bogus|./run shell: unknown option "--bogus"
demo --bogus|./run demo: unknown option "--bogus"
demo --gui --bogus|./run demo: unknown option "--bogus"
build --bogus|./run build: unknown option "--bogus"
EOF
# A count given is not advised again: the word after it is no command, and that is all.
out="$("$tree/run" shell --sim 1 orvx tests 2>&1)"
[[ "$out" == *"--sim 3"* ]] && fail "./run shell --sim 1 orvx tests advises a count though one was given: $out"
# A time scale the programs cannot take: refused as orvex refuses it, before anything starts
# (the simulator and the link server would run at real time under a banner that names it).
for scale in abc 0 -5 1e9 nan 60x; do
    run_case "ORVEX_TIME_SCALE=$scale ./run shell --sim 1" 2 \
        "./run shell: ORVEX_TIME_SCALE=\"$scale\" is not a time scale: it takes a number from 0.001 to 100000" \
        env ORVEX_TIME_SCALE="$scale" "$tree/run" shell --sim 1
done
run_case "ORVEX_TIME_SCALE=abc ./run demo" 2 './run demo: ORVEX_TIME_SCALE="abc" is not a time scale' \
    env ORVEX_TIME_SCALE=abc "$tree/run" demo
[ -s "$calls" ] && fail "refused commands installed or built something: $(cat "$calls")"

# A session's command may be one of the build's programs before the build has made them, or any
# command on PATH: those are not refused (the stand-in build then ends in the session, which the
# copied tree has no programs for; only the check before it is wanted here).
for args in "shell --sim orvex help" "shell --sim 3 -- --noise 2 -- orvex run" "shell true"; do
    # shellcheck disable=SC2086
    out="$("$tree/run" $args 2>&1)"
    [[ "$out" == *"./run shell:"* ]] && fail "./run $args was refused: $out"
done
for scale in 60 0.5 1e3 100000 ""; do
    out="$(ORVEX_TIME_SCALE="$scale" "$tree/run" shell true 2>&1)"
    [[ "$out" == *"./run shell:"* ]] && fail "ORVEX_TIME_SCALE=$scale ./run shell true was refused: $out"
done

# Every program the README names is made by a session's build, so that a session can run it.
: > "$calls"
"$tree/run" shell true >/dev/null 2>&1
build_call="$(grep -e '--build' "$calls")"
[ -n "$build_call" ] || fail "./run shell true did not build: $(cat "$calls")"
programs="$(grep -o '`[A-Za-z][A-Za-z0-9-]*`' "$source_dir/README.md" | tr -d '`' | sort -u)"
[[ $'\n'"$programs"$'\n' == *$'\n'orvex$'\n'* ]] || fail "the README names no programs: $programs"
for program in $programs; do
    [[ " $build_call " == *" $program "* ]] || fail "a session's build does not make $program, which the README names: $build_call"
done

# The session and the demo on their own refuse the same, before anything starts.
run_case "session.sh --sim three" 2 'session: "three" is neither a number of analyzers' \
    "$tree/demo/session.sh" "$work/fakebuild" --sim three
run_case "session.sh --bogus" 2 'session: unknown option "--bogus"' \
    "$tree/demo/session.sh" "$work/fakebuild" --bogus
run_case "demo.sh --bogus" 2 'demo: unknown option "--bogus"' "$tree/demo/demo.sh" "$work/fakebuild" --bogus
# The window without a display: said before anything starts (the headless run is check_demo.sh's).
run_case "demo.sh --gui without a display" 2 "demo: the window needs a display" \
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$tree/demo/demo.sh" "$work/fakebuild" --gui
# An option the simulator does not know: its own line naming it, where to read the options, and
# status 2; not its whole usage.
run_case "session.sh --sim 1 -- --bogus" 2 \
    "session: the simulator did not start: quelo4-sim: unknown option: --bogus (quelo4-sim --help lists its options)" \
    "$tree/demo/session.sh" "$work/fakebuild" --sim 1 -- --bogus -- true
out="$("$tree/demo/session.sh" "$work/fakebuild" --sim 1 -- --noise x -- true 2>&1)"
[ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] || fail "a refused simulator option gave more than one line: $out"

# A session opened from a work folder, through the path to ./run, works in that folder: the
# documents a user makes there stay there, not in the project's folder.
mkdir -p "$work/tree/build/demo/bin" "$work/lab"
cp "$work/fakebuild/quiet-dbus-daemon" "$work/tree/build/demo/"
out="$(cd "$work/lab" && ../tree/run shell pwd 2>&1)"
status=$?
[ "$status" -eq 0 ] || fail "../tree/run shell pwd from a work folder: exit status $status: $out"
[ "$out" = "$work/lab" ] || fail "a session opened from $work/lab works in another folder: $out"
out="$(cd "$work/lab" && "$tree/run" shell pwd 2>&1)"
[ "$out" = "$work/lab" ] || fail "a session opened through the full path of ./run works in another folder: $out"

# A build with nothing to do says nothing of its glob check.
: > "$calls"
out="$("$tree/run" build 2>&1)"
status=$?
[ "$status" -eq 0 ] || fail "./run build: exit status $status: $out"
grep -q -- "--build" "$calls" || fail "./run build did not build: $(cat "$calls")"
[[ "$out" == *"Re-checking globbed directories"* ]] && fail "./run build announced its glob check: $out"
[[ "$out" == *"ninja: no work to do."* ]] || fail "./run build kept nothing else of the build's output: $out"

if [ "$failures" -gt 0 ]; then
    echo "$failures failures"
    exit 1
fi
echo "all passed"
