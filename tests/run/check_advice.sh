#!/usr/bin/env bash
# Every command a message advises runs as it stands: a table of what a user typed, each refused
# (or answered) with a message that holds a command to type instead; the command is taken from
# the message as it was printed, run as the user would run it, and must be accepted. The lab
# session (demo/session.sh, as ./run shell opens it) on a build tree, here the tests' own, its
# simulator and `orvex`'s command line.
# Also: a value the simulator refuses is named with the values it takes, `quelo4-sim help` is its
# --help, and the options session_options tells apart from a command as taking no value are the
# simulator's own such options.
set -uo pipefail
source_dir="${1:?usage: check_advice.sh SOURCE_DIR BUILD_DIR}"
build="${2:?usage: check_advice.sh SOURCE_DIR BUILD_DIR}"
work="$(mktemp -d "${TMPDIR:-/tmp}/advice.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
export PATH="$build/bin:$PATH"
export ORVEX_TIME_SCALE=60
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM ORVEX_REGISTRY ORVEX_SIM_CONTROL

# "{}" in a command is replaced by the advice as it stands, "&" and all.
shopt -u patsub_replacement 2>/dev/null || true

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# The lab session as ./run shell opens it (without the build and the package check).
lab_session() { "$source_dir/demo/session.sh" "$build" "$@"; }

# advised LABEL STATUS TEXT COMMAND PATTERN FOLLOWED [WANT [STATUSES]]
# COMMAND (shell text) ends with STATUS and its output holds TEXT; PATTERN (sed -E, within a line
# of that output) finds the advised command as its \1; FOLLOWED is what the user then types, "{}" standing
# for the advice as printed. It must end with one of STATUSES (0 unless given, "0 1" for a run
# that judges a pump) and its output hold WANT.
advised() {
    local label="$1" status="$2" text="$3" command="$4" pattern="$5" followed="$6" want="${7:-}"
    local statuses="${8:-0}" out got advice
    out="$(eval "$command" 2>&1 </dev/null)"
    got=$?
    [ "$got" -eq "$status" ] || fail "$label: \`$command\` ended with $got, not $status: $out"
    [[ "$out" == *"$text"* ]] || fail "$label: the message does not hold \"$text\": $out"
    advice="$(printf '%s\n' "$out" | sed -nE "s#^.*$pattern.*\$#\\1#p" | head -n 1)"
    if [ -z "$advice" ]; then
        fail "$label: no advice found by /$pattern/ in: $out"
        return
    fi
    followed="${followed//\{\}/$advice}"
    # A run's results from the case before are not its own.
    rm -rf out
    out="$(eval "$followed" 2>&1 </dev/null)"
    got=$?
    [[ " $statuses " == *" $got "* ]] || fail "$label: the advice \`$followed\` ended with $got (not $statuses): $out"
    [[ "$out" == *"$want"* ]] || fail "$label: the advice \`$followed\` does not answer \"$want\": $out"
    case "$out" in
        *"unknown option"* | *"bad value"* | *"did not start"* | *"was not run"*) fail "$label: the advice \`$followed\` was refused: $out" ;;
    esac
}

# The documents the runs need: PCA tests of one and of two channels (1 mL at 10 mL/h basal).
orvex new --type 400 --row '0#10#00:30#1#1#0#0#00:00:00' -o pca.xml >/dev/null || fail "orvex new pca.xml"
orvex new --type 400 --channels 2 --row '0#10#00:30#1#1#0#0#00:00:00' -o pca2.xml >/dev/null || fail "orvex new pca2.xml"

# --- The session's options.
# Simulator options without their "--": the options after "--", a command after a second one.
advised "a simulator option before a command" 2 'unknown option "--clock-rate"' \
    'lab_session --sim 1 --clock-rate 0.98 true' 'go after "--": (.*)' 'lab_session {}' "COM3"
advised "a simulator option and a flag before a command with arguments" 2 'unknown option "--no-stop-reply"' \
    "lab_session --sim 1 --no-stop-reply --noise=2 --seed 3 bash -c 'echo \"it ran\"'" 'go after "--": (.*)' \
    'lab_session {}' "it ran"
advised "a simulator option without a command" 2 'unknown option "--dual-primary-volume"' \
    'lab_session --sim 2 --dual-primary-volume 2' 'go after "--": (.*)' 'lab_session {}' "orvex session:"
# The simulator's help asked after --sim: advised after "--", where the simulator answers it.
advised "the simulator's help after --sim" 2 'unknown option "--help"' \
    'lab_session --sim --help' 'go after "--": (.*)' 'lab_session {}' "usage: quelo4-sim"
advised "a value the simulator refuses" 2 'bad value for --clock-rate: "3": it takes a number from 0.5 to 2' \
    'lab_session --sim 1 -- --clock-rate 3 -- true' '\((quelo4-sim --help) lists' '{}' "usage: quelo4-sim"
advised "simulator options without --sim" 2 'need --sim first' \
    "lab_session -- --noise 2 -- bash -c 'echo \"it ran\"'" 'need --sim first: (.*)' 'lab_session {}' "it ran"
advised "an empty list of simulator options" 2 'is followed by simulator options' \
    'lab_session --sim 2 --' '\((quelo4-sim --help)\)' '{}' "usage: quelo4-sim"
advised "a word that is no count" 2 '"three" is neither a number of analyzers' \
    'lab_session --sim three' '\((--sim 3)\)' 'lab_session {}' "COM5"
# A command among the simulator's options, its "--" left out: the whole command advised.
advised "a command after the simulator's options without its \"--\"" 2 'a second "--" goes between' \
    'lab_session --sim 1 -- --clock-rate 0.98 orvex tests' 'and it: (.*)' 'lab_session {}' "400"
advised "a command where the simulator's options go" 2 'is a command, not a simulator option' \
    'lab_session --sim 1 -- orvex tests' 'not a simulator option: (.*)' 'lab_session {}' "400"
advised "an option the session does not know" 2 'unknown option "--bogus"' \
    'lab_session --bogus' '\((\./run --help)\)' '(cd "$source_dir" && {})' "usage: ./run"
# What the session says as it opens: the simulator's controls, and orvex's help.
advised "the simulator's control socket" 0 'Simulator control socket' \
    'lab_session --sim 1 true' 'e\.g\. ([^;]*);' 'lab_session --sim 1 {}' "OK state="
advised "the session's shell" 0 'orvex is on PATH' \
    'lab_session' '\((orvex help)\)' 'lab_session {}' "orvex help [COMMAND]"

# The simulator's answer to --help or --version is the session's, with status 0; a command
# given with it is not run, and the session says so.
out="$(lab_session --sim 1 -- --version 2>&1 </dev/null)"
status=$?
[ "$status" -eq 0 ] && [[ "$out" == "quelo4-sim 1."* ]] || fail "a session asked for the simulator's version ended with $status: $out"
out="$(lab_session --sim 1 -- --help -- echo ran 2>&1 </dev/null)"
status=$?
[ "$status" -eq 2 ] && [[ "$out" == *'"echo" was not run'* ]] && [[ "$out" != *$'\nran'* ]] ||
    fail "a session asked for the simulator's help and a command ended with $status: $out"

# --- orvex run's --trigger.
run_pca='orvex run pca.xml --ports 3 --channels 3:1=1'
run_pca2='orvex run pca2.xml --ports 3 --channels 3:1=1,3:2=2'
in_session='lab_session --sim 1 -- --pca-bolus-volume 1 --'
advised "a demand's time in hours, minutes and seconds" 2 'is no test channel' \
    "$run_pca --trigger 00:01:13 --out out" '\((--trigger [0-9]+) for 00:01:13\)' \
    "$in_session $run_pca {} --out out" "Element 1 (PCA test): " "0 1"
advised "a channel with a leading zero" 2 'is no test channel' \
    "$run_pca2 --trigger 02:13 --out out" 'CHANNEL:SECONDS \((--trigger [0-9:,]+)\)$' \
    "$in_session $run_pca2 {} --out out" "Element 1 (PCA test): " "0 1"
advised "a leading zero read as a time" 2 'is no test channel' \
    "$run_pca2 --trigger 02:13 --out out" '\((--trigger [0-9]+) for 02:13\)' \
    "$in_session $run_pca2 {} --out out" "Element 1 (PCA test): " "0 1"
advised "two channels' demands in one --trigger" 2 'holds the demands of more than one test channel' \
    "$run_pca2 --trigger 1:30,2:60 --out out" 'give one --trigger for each, (.*)' \
    "$in_session $run_pca2 {} --out out" "Element 1 (PCA test): " "0 1"
advised "every channel's and one channel's demands in one --trigger" 2 'more than one test channel' \
    "$run_pca2 --trigger 30,2:60 --out out" 'give one --trigger for each, (.*)' \
    "$in_session $run_pca2 {} --out out" "Element 1 (PCA test): " "0 1"
advised "a second left out" 2 'a second is left out' \
    "$run_pca --trigger 30, --out out" 'joined by ",", (--trigger .*)' \
    "$in_session $run_pca {} --out out" "Element 1 (PCA test): " "0 1"
advised "--trigger twice" 2 'is given twice' \
    "$run_pca2 --trigger 20 --trigger 90 --out out" 'join the seconds in one, (--trigger [^;]*);' \
    "$in_session $run_pca2 {} --out out" "Element 1 (PCA test): " "0 1"
advised "--trigger twice for one channel" 2 'is given twice for test channel 2' \
    "$run_pca2 --trigger 2:20 --trigger 2:90 --out out" 'join the seconds in one, (--trigger [^;]*);' \
    "$in_session $run_pca2 {} --out out" "Element 1 (PCA test): " "0 1"
# --- orvex new with its document where a document to read would stand.
advised "new with a document but no -o" 2 'new takes no document but the one it writes' \
    'orvex new --type 400 third.xml' 'given with -o: (-o .*)' 'orvex new --type 400 {}' "third.xml"

# --- The programs that take no arguments: their help is an option.
for program in OrvexQueloLink tracewin; do
    advised "$program help" 2 'takes no arguments but --help' "$program help" "\\(($program --help)\\)" '{}' \
        "usage: $program"
done

# --- The simulator on its own: `help` and `version` as its options are; a refused value named
# with what the option takes.
for word in help version; do
    out="$(quelo4-sim "$word" 2>&1)"
    status=$?
    [ "$status" -eq 0 ] || fail "quelo4-sim $word ended with $status: $out"
    [ "$out" = "$(quelo4-sim "--$word" 2>&1)" ] || fail "quelo4-sim $word does not answer as --$word: $out"
done
while IFS='|' read -r option value text; do
    out="$(quelo4-sim "$option" "$value" 2>&1 | head -n 1)"
    [ "$out" = "quelo4-sim: bad value for $option: \"$value\": it takes $text" ] ||
        fail "quelo4-sim $option $value: $out"
done <<'EOF'
--clock-rate|3|a number from 0.5 to 2
--analyzers|17|a whole number from 1 to 16
--scale|0|a number from 0.001 to 100000
--record-delay|1.5|a whole number from 0 to 60000
--sn-layout|plain|prefixed or fields
--non-functional|3:5|COM:KEY entries joined by ",", COM from 1 to 255 and KEY from 1 to 4
EOF

# The simulator's options that take no value are the ones the session reads as such: every
# option of its usage without a word in capitals after it.
source "$source_dir/demo/options.sh"
usage_flags="$(quelo4-sim --help | sed -nE 's/^  (--[a-z-]+)(,|  ).*/\1/p' | sort -u)"
for flag in $usage_flags; do
    [[ " ${session_sim_flags[*]} " == *" $flag "* ]] || fail "the simulator's $flag takes no value, and options.sh does not know it"
done
for flag in "${session_sim_flags[@]}"; do
    quelo4-sim --help | grep -qE -- "(^  |, |; )$flag([ ,]|$)" || fail "options.sh takes $flag for a simulator option, and the simulator has none"
done

if [ "$failures" -gt 0 ]; then
    echo "$failures failures"
    exit 1
fi
echo "all passed"
