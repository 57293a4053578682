#!/usr/bin/env bash
# Builds the load benchmarks and runs them against real brokers on this
# machine, then prints one table of the network-at-scale goals.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

usage() {
  cat <<'EOF'
Usage: scripts/bench.sh [--no-build]

Installs what is missing, builds the load benchmarks in build/ and runs them,
each against a mosquitto broker of its own on a free loopback port: changes
per second of the real-time library with 100, 1,000 and 10,000
subscriptions; a 10,000-item watch list opened, subscribed and showing its
first values; publish-to-cell-text latency at 1,000 and 20,000 changes per
second; processor use of the window watching 1,000 items that change once a
second; the network browser listing a host of 100 processes of 1,000
variables and expanding one. Takes about five minutes on two processors once built.

The terminal shows one line per benchmark, then one table: each goal, the
figure, the baseline (a bare libmosquitto subscriber on the same broker in
the same run, where there is one), their ratio, the target and whether it is
met. Everything the benchmarks print goes to build/bench.log; the table's
figures come from its "figure|KEY|VALUE|BASELINE|UNIT" lines.

  --no-build  run what is already built
  -h, --help  this text

Exits with 1 when a build or a benchmark fails (its row then reads
"missing"), 0 otherwise, whether or not the targets are met.
EOF
}

build=1
while [ $# -gt 0 ]; do
  case "$1" in
    -h | --help) usage; exit 0 ;;
    --no-build) build=0 ;;
    *) usage >&2; exit 2 ;;
  esac
  shift
done

log=build/bench.log
bin=build/bench
mkdir -p build
: >"$log"

if [ "$build" = 1 ]; then
  scripts/setup-deps.sh
  echo "bench: building the benchmarks in build/ (output in $log)"
  if ! scripts/build.sh build -DVAROSCOPE_BENCH=ON -- \
    bench_realtime_throughput bench_watch_list_load bench_cell_latency bench_idle_cpu bench_browse_load >>"$log" 2>&1; then
    tail -n 30 "$log" >&2
    echo "bench: the build failed; see $log" >&2
    exit 1
  fi
fi

commit="$(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)"
{
  echo "bench: $root at $commit, $(date -u '+%Y-%m-%d %H:%M:%S UTC'), $(nproc) processors"
  echo "bench: load average $(cut -d' ' -f1-3 /proc/loadavg)"
} | tee -a "$log"

failed=0
steps=7
step=0
# run LABEL LIMIT-SECONDS PROGRAM [ARGUMENT...]: one benchmark, its output in
# the log, ended after LIMIT seconds at most.
run() {
  local label="$1" limit="$2"
  shift 2
  step=$((step + 1))
  printf 'bench: [%d/%d] %-44s ' "$step" "$steps" "$label"
  printf '\n==== %s: %s\n' "$label" "$*" >>"$log"
  local start=$SECONDS status=0
  timeout --foreground --kill-after=5 "$limit" "$@" >>"$log" 2>&1 || status=$?
  if [ "$status" = 0 ]; then
    echo "done in $((SECONDS - start)) s"
  else
    failed=1
    [ "$status" = 124 ] && echo "STOPPED after $limit s" || echo "FAILED (exit $status)"
    echo "==== $label: exit $status" >>"$log"
  fi
}

total=$SECONDS
run "changes/s, 100 subscriptions" 150 "$bin/bench_realtime_throughput" 100000 5000 2 100
run "changes/s, 1,000 subscriptions" 150 "$bin/bench_realtime_throughput" 100000 5000 0 1000
run "changes/s, 10,000 subscriptions" 200 "$bin/bench_realtime_throughput" 100000 5000 0 10000
run "10,000-item watch list" 200 "$bin/bench_watch_list_load" 10000
run "publish to cell text, 1,000 and 20,000/s" 120 "$bin/bench_cell_latency" 3 1000 20000
run "processor use, 1,000 items at 1/s" 120 "$bin/bench_idle_cpu" --items 1000 --seconds 10
run "browse a host of 100 x 1,000 variables" 120 "$bin/bench_browse_load"
echo "bench: benchmarks took $((SECONDS - total)) s; their output is in $log"
echo

# One row per goal: KEY|GOAL|TEST|UNIT, TEST being "ratio" or "value", an
# operator and a threshold.
goals='throughput.100|changes/s, 100 subscriptions|ratio >= 0.8|changes/s
throughput.1000|changes/s, 1,000 subscriptions|ratio >= 0.8|changes/s
throughput.10000|changes/s, 10,000 subscriptions|ratio >= 0.8|changes/s
lost.100|changes lost, 100 subscriptions|value == 0|changes
lost.1000|changes lost, 1,000 subscriptions|value == 0|changes
lost.10000|changes lost, 10,000 subscriptions|value == 0|changes
load.open|open, list, subscribe 10,000-item .vsd|value <= 1|s
load.first|every row shows its first value|ratio <= 2|s
cell.1000|publish to cell text, median, 1,000/s|ratio <= 2|us
cell.20000|publish to cell text, median, 20,000/s|ratio <= 2|us
load.memory|resident memory per item, 10,000 items|value <= 2048|bytes
cpu.1000|processor, 1,000 items at 1/s (% of one)|value < 2|%
browse.list|list 100 processes of 1,000 variables|value <= 2|s
browse.expand|expand one process of 1,000 variables|value <= 0.1|s
browse.memory.listed|browse model, 100 processes listed|value <= 16777216|bytes'

{ grep '^figure|' "$log" || true; } | GOALS="$goals" awk -F'|' '
function number(x,    a) {
  a = x < 0 ? -x : x
  if (x == 0) return "0"
  if (a >= 1000) return sprintf("%.0f", x)
  if (a >= 10) return sprintf("%.1f", x)
  if (a >= 1) return sprintf("%.2f", x)
  return sprintf("%.3g", x)
}
function holds(x, op, limit) {
  if (op == ">=") return x >= limit
  if (op == "<=") return x <= limit
  if (op == "<") return x < limit
  if (op == ">") return x > limit
  return x == limit
}
{ value[$2] = $3; base[$2] = $4 }
END {
  format = "%-42s %17s %17s %7s %16s %4s\n"
  printf format, "goal", "figure", "baseline", "ratio", "target", "met"
  n = split(ENVIRON["GOALS"], rows, "\n")
  for (i = 1; i <= n; ++i) {
    split(rows[i], f, "|")
    key = f[1]
    split(f[3], t, " ")
    subject = t[1]; op = t[2]; limit = t[3] + 0
    unit = f[4]
    target = subject == "ratio" ? "ratio " op " " t[3] : op " " t[3] " " unit
    if (!(key in value)) {
      printf format, f[2], "missing", "-", "-", target, "no"
      continue
    }
    v = value[key]
    bound = substr(v, 1, 1) == ">"
    if (bound) v = substr(v, 2)
    v += 0
    shown = (bound ? ">" : "") number(v) " " unit
    baseline = base[key] == "" ? "-" : number(base[key] + 0) " " unit
    ratio = ""
    if (base[key] != "" && base[key] + 0 != 0) ratio = v / (base[key] + 0)
    x = subject == "ratio" ? ratio : v
    # A lower bound settles only a target that asks for at least something.
    met = x != "" && holds(x + 0, op, limit) && (!bound || op == ">=" || op == ">")
    printf format, f[2], shown, baseline, ratio == "" ? "-" : sprintf("%.2f", ratio), target, met ? "yes" : "no"
  }
}'
exit "$failed"
