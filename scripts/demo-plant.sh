# Sourced by the scripts that show the demo: makes sure this host's services
# run, starts the orvek-sim demo plant in the background and returns once
# the plant has published its processes (at most 20 s), so that what opens
# next finds them there. When the sourcing script exits, the plant stops and
# the services, which stay, are listed with the commands that stop them.
# Expects the build in build/.
demo_name="$(basename "$0" .sh)"
demo_plant=""
demo_plant_dir="$(mktemp -d)"

demo_plant_stop() {
  if [ -n "$demo_plant" ]; then
    kill -TERM "$demo_plant" 2>/dev/null || true
    wait "$demo_plant" 2>/dev/null || true
  fi
  rm -rf "$demo_plant_dir"
  local running
  running="$(build/bin/wfsc list 2>/dev/null | awk 'NR > 1 && $3 == "running" { print $1 }')" || true
  [ -n "$running" ] || return 0
  echo "$demo_name: the demo plant has stopped; this host's services stay running:"
  build/bin/wfsc list | awk 'NR == 1 || $3 == "running"' | sed 's/^/  /' || true
  echo "$demo_name: stop them with:"
  echo "  build/bin/wfsc stop --all"
}
trap demo_plant_stop EXIT

build/bin/wfsc ensure
build/bin/orvek-sim --ready-file "$demo_plant_dir/ready" &
demo_plant=$!

demo_plant_deadline=$((SECONDS + 20))
until [ -e "$demo_plant_dir/ready" ]; do
  if ! kill -0 "$demo_plant" 2>/dev/null; then
    echo "$demo_name: the demo plant (build/bin/orvek-sim) ended before it had published; its message is above" >&2
    exit 1
  fi
  if [ $SECONDS -ge $demo_plant_deadline ]; then
    echo "$demo_name: the demo plant (build/bin/orvek-sim) has not published within 20 s; is the data server running? (build/bin/wfsc list)" >&2
    exit 1
  fi
  sleep 0.1
done
