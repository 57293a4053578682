# Sourced by the scripts that show the demo: makes sure this host's services
# run and starts the orvek-sim demo plant in the background until the
# sourcing script exits. Expects the build in build/.
build/bin/wfsc ensure
build/bin/orvek-sim &
demo_plant=$!
trap 'kill -TERM $demo_plant 2>/dev/null; wait $demo_plant 2>/dev/null || true' EXIT
