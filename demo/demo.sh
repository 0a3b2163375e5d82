#!/usr/bin/env bash
# The main job: the lab user's Flow test on two simulated analyzers (eight channels), run by the
# host program `orvex` headless until each channel has delivered its volume (ten simulated
# minutes), then the result document and the report PDF it wrote.
#   ./run demo         the run, headless
#   ./run demo --gui   the host window on the same document (needs a desktop)
# Settings: ORVEX_TIME_SCALE (simulated seconds per real second, default 20) and
# ORVEX_DEMO_OUT (where the document and the report go, default build/demo-output).
# The session (the simulator, the private bus, the link server) is demo/session.sh's.
set -euo pipefail
build="$1"; shift || true
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/options.sh"
demo_options demo "$@" || exit 2
export ORVEX_TIME_SCALE="${ORVEX_TIME_SCALE:-20}"
out="${ORVEX_DEMO_OUT:-$(dirname "$build")/demo-output}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
doc="$out/flow-demo.xml"
channels="3:1=1,3:2=2,3:3=3,3:4=4,4:1=5,4:2=6,4:3=7,4:4=8"

# The window needs a display: without one, say so before anything starts or is written (the
# document may hold the results of an earlier run).
if [ "$gui" = 1 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "demo: the window needs a display, and neither DISPLAY nor WAYLAND_DISPLAY is set; ./run demo runs without one" >&2
    exit 2
fi

# Inside the session: 120 mL/h until 20 mL, ten simulated minutes on each of the eight channels.
# The window opens the demo's document as it is (with the results of an earlier run) and makes it
# only when there is none.
steps='
if [ "$4" = 1 ]; then
    [ -e "$1" ] || orvex new --type 100 --channels 8 --row "120#20#0#00:00:00" -o "$1"
    exec orvex "$1"
fi
# Each run of the demo starts from a new document: the one with the results of the last run goes.
orvex new --type 100 --channels 8 --row "120#20#0#00:00:00" -o "$1" --force
echo
echo "== orvex run $1 --ports 3,4 --channels $2 --out $3 --screenshots"
exec orvex run "$1" --ports 3,4 --channels "$2" --out "$3" --screenshots
'
exec "$here/session.sh" "$build" --sim 2 bash -c "$steps" demo "$doc" "$channels" "$out" "$gui"
