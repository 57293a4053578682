#!/usr/bin/env bash
# Installs what is missing, builds, and runs the demo network: this host's
# services (the data server among them), the orvek-sim demo plant, and the
# monitor window on the shipped demo watch list until the window is closed.
# Without a display, it says so and shows the list in the terminal with
# varoscope-watch instead, until Ctrl+C. Arguments go to the program that
# runs (a .vsd file and switches; see build/bin/varoscope --help and
# build/bin/varoscope-watch --help).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

scripts/setup-deps.sh
scripts/build.sh build >/dev/null

. scripts/demo-plant.sh

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || [ -n "${QT_QPA_PLATFORM:-}" ]; then
  [ $# -eq 0 ] && set -- resources/demo/plant.vsd
  build/bin/varoscope "$@"
else
  echo "run: no display (DISPLAY and WAYLAND_DISPLAY are unset): showing the watch list in the terminal instead"
  [ $# -eq 0 ] && set -- --digits 6 resources/demo/plant.vsd
  build/bin/varoscope-watch "$@"
fi
