#!/usr/bin/env bash
# Installs what is missing, builds what the demo needs, and runs the demo
# network: this host's services (the data server among them), the orvek-sim
# demo plant, and the monitor window on the shipped demo watch list until
# the window is closed. Without a display, it says so and shows the list in
# the terminal with varoscope-watch instead, until Ctrl+C. The services stay
# running afterwards; the script says so and how to stop them.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

usage() {
  cat <<'EOF'
usage: scripts/run.sh [ARGUMENT...]
       scripts/run.sh --help
Installs the missing Debian packages (with sudo when not root), builds the
monitor, its services and the demo plant in build/, makes sure this host's
services run, starts the orvek-sim demo plant and, once it has published,
opens the monitor window on resources/demo/plant.vsd until the window closes.
Without a display it shows the list in the terminal (varoscope-watch) until
Ctrl+C. ARGUMENTs go to that program instead of the demo list: a .vsd file
and switches (build/bin/varoscope --help, build/bin/varoscope-watch --help).

The first run takes about 9 minutes on two cores, most of it compiling;
later runs start within seconds. The demo plant stops when the script ends;
this host's services (data server, host advertiser, time-synchronisation
monitor) stay running: see build/bin/wfsc list, and stop each with
build/bin/wfsc stop NAME.
EOF
}

for argument in "$@"; do
  case "$argument" in
    -h|--help) usage; exit 0 ;;
  esac
done

# The programs the demo runs, the services' programs, and the help pages the
# window opens; not the tests and benchmarks, which scripts/test.sh builds.
targets=(varoscope varoscope-watch orvek-sim wfsvchost wfsc wfcairnet wfclassads wftimesync qv_help_pages)

scripts/setup-deps.sh
if [ -f build/CMakeCache.txt ]; then
  echo "run: building what changed in build/"
else
  echo "run: first run: configuring and building the monitor, its services and the demo plant in build/ (about 9 minutes on two cores)"
fi
scripts/build.sh build -- "${targets[@]}"

. scripts/demo-plant.sh

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || [ -n "${QT_QPA_PLATFORM:-}" ]; then
  [ $# -eq 0 ] && set -- resources/demo/plant.vsd
  build/bin/varoscope "$@"
else
  echo "run: no display (DISPLAY and WAYLAND_DISPLAY are unset): showing the watch list in the terminal instead"
  [ $# -eq 0 ] && set -- --digits 6 resources/demo/plant.vsd
  build/bin/varoscope-watch "$@"
fi
