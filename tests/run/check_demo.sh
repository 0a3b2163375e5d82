#!/usr/bin/env bash
# The main job as `./run demo` runs it once its build is made: the demo's own script
# (demo/demo.sh, started as ./run starts it) on a build tree, here the tests' own, with its
# session of two simulated analyzers, its private bus and link server, headless as a user without
# a display has it. It ends with status 0 after every channel reached its volume, names the
# document and the report, and leaves them and the screenshots where it says: the document with
# each channel's result, the report a PDF of pages, the screenshots PNG images. A change that
# breaks the demo's steps (a quote, a command, an option of `orvex`) fails here.
# The output stays in BUILD/review/demo for a look at it; the clock runs at 60 (ten simulated
# minutes in ten seconds) unless ORVEX_TIME_SCALE says otherwise.
set -uo pipefail
source_dir="${1:?usage: check_demo.sh SOURCE_DIR BUILD_DIR}"
build="${2:?usage: check_demo.sh SOURCE_DIR BUILD_DIR}"
out="$build/review/demo"
rm -rf "$out"
mkdir -p "$out"
log="$out/demo.log"

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# No display, no platform named, no COM port map of the user's: the demo brings its own session.
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u ORVEX_REGISTRY \
    ORVEX_DEMO_OUT="$out" ORVEX_TIME_SCALE="${ORVEX_TIME_SCALE:-60}" \
    "$source_dir/demo/demo.sh" "$build" >"$log" 2>&1 </dev/null
status=$?
output="$(cat "$log")"
[ "$status" -eq 0 ] || fail "the demo ended with status $status"
case "$output" in
    *"command not found"* | *"line "[0-9]*": "* | *"syntax error"*) fail "the shell's own error in the demo's output" ;;
esac

doc="$out/flow-demo.xml"
report="$out/flow-demo.pdf"
for text in "== orvex run $doc --ports 3,4" "Element 1 (Flow test): Passed" "Result document: $doc" "Report: $report"; do
    [[ "$output" == *"$text"* ]] || fail "the output does not hold \"$text\""
done
for n in 1 2 3 4 5 6 7 8; do
    [[ "$output" == *"Note: channel $n stopped: volume reached"* ]] || fail "channel $n did not stop at its volume"
done

# The document: the run's result, each of the eight channels with its volume.
if [ -s "$doc" ]; then
    grep -q '<ResultItem' "$doc" || fail "$doc holds no result"
    for n in 1 2 3 4 5 6 7 8; do
        grep -q "<Measurement Key=\"VOL${n}Channel #${n} " "$doc" || fail "$doc holds no volume of channel $n"
    done
else
    fail "no document $doc"
fi

# The report: a PDF of pages, with the run's judgement and the channels in it.
if [ -s "$report" ]; then
    pages="$(pdfinfo "$report" 2>/dev/null | sed -n 's/^Pages: *//p')"
    [ "${pages:-0}" -ge 1 ] 2>/dev/null || fail "$report is no PDF with pages (pdfinfo: ${pages:-nothing})"
    text="$(pdftotext -layout "$report" - 2>/dev/null)"
    for want in "Element 1 (Flow test): Passed" "Channel #1 SN" "Channel #8 SN"; do
        [[ "$text" == *"$want"* ]] || fail "$report does not hold \"$want\""
    done
else
    fail "no report $report"
fi

# The screenshots of the test window and the result page.
for shot in flow-demo-1-guide.png flow-demo-1-result.png; do
    f="$out/screenshots/$shot"
    if [ -s "$f" ]; then
        [ "$(head -c 8 "$f" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$f is no PNG image"
    else
        fail "no screenshot $f"
    fi
done

if [ "$failures" -gt 0 ]; then
    echo "--- the demo's output:"
    echo "$output"
    echo "$failures failures"
    exit 1
fi
echo "the demo reached its report: $report"
