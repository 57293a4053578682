#!/usr/bin/env bash
# Renders the monitor window on the demo plant to docs/screenshot.png (or
# the file given), without a display: this host's services and the orvek-sim
# demo plant run, the window opens the demo watch list offscreen, and the
# picture is taken once every row shows a live value.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
output="${1:-docs/screenshot.png}"

scripts/setup-deps.sh
scripts/build.sh build -- varoscope-screenshot orvek-sim wfsvchost wfsc wfcairnet wfclassads wftimesync

. scripts/demo-plant.sh

QT_QPA_PLATFORM=offscreen build/bin/varoscope-screenshot "$output" resources/demo/plant.vsd
echo "screenshot: $output"
