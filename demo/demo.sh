#!/usr/bin/env bash
# The main job: start the analyzer simulator and run a test against it.
set -euo pipefail
build="$1"; shift || true
echo "Built programs:"
ls "$build/bin"
