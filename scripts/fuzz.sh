#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while.
usage() {
  cat <<'USAGE'
Usage: scripts/fuzz.sh [seconds] [target...]

Builds every fuzz target of tests/fuzz in build-fuzz (clang, libFuzzer,
AddressSanitizer) and runs each target, or only those named, for `seconds`
(default 60), two at a time on a machine with two cores or more. A target
<name> starts from its seed corpus tests/fuzz/corpus/<name>, copied into
build-fuzz/corpus/<name> where the inputs it finds are kept between runs,
and uses the dictionary tests/fuzz/<name>.dict when there is one. A crash,
hang or memory blow-up is written to build-fuzz/findings/<name>-*; the
output of each run is in build-fuzz/logs/<name>.log.

Ends with one line per target: name, inputs executed, corpus size and
result (ok, or the file that reproduces the fault). Exits with 1 when any
target found a fault. A reproducer replays with
  build-fuzz/tests/fuzz/<name with '-' as '_'>_fuzzer FILE
USAGE
}
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

case "${1:-}" in
  -h|--help) usage; exit 0 ;;
esac
seconds="${1:-60}"
[ $# -gt 0 ] && shift
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
  usage >&2
  exit 2
fi

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for dir in tests/fuzz/corpus/*/; do
    targets+=("$(basename "$dir")")
  done
fi
for name in "${targets[@]}"; do
  [ -d "tests/fuzz/corpus/$name" ] || { echo "fuzz.sh: no target $name (no tests/fuzz/corpus/$name)" >&2; exit 2; }
done

scripts/setup-deps.sh clang libclang-rt-14-dev
CC=clang CXX=clang++ scripts/build.sh build-fuzz -DVAROSCOPE_FUZZ=ON -DVAROSCOPE_BENCH=OFF -- qv_fuzzers

out=build-fuzz
mkdir -p "$out/findings" "$out/corpus" "$out/logs"

# One run of target $1; its summary line goes to $out/logs/$1.result.
run_target() {
  local name="$1"
  local program="$out/tests/fuzz/${name//-/_}_fuzzer"
  local corpus="$out/corpus/$name"
  local log="$out/logs/$name.log"
  local options=(-max_total_time="$seconds" -timeout=10 -print_final_stats=1
                 -artifact_prefix="$out/findings/$name-")
  [ -f "tests/fuzz/$name.dict" ] && options+=(-dict="tests/fuzz/$name.dict")
  mkdir -p "$corpus"
  cp -n "tests/fuzz/corpus/$name"/* "$corpus"/ 2>/dev/null || true

  local status=0
  "$program" "${options[@]}" "$corpus" >"$log" 2>&1 || status=$?

  local execs result artifact
  execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
  artifact="$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | tail -n 1)"
  if [ -n "$artifact" ]; then
    result="$artifact"
  elif [ "$status" -ne 0 ]; then
    result="failed with status $status, see $log"
  else
    result=ok
  fi
  printf '%-18s %12s %8s  %s\n' "$name" "${execs:-?}" "$(find "$corpus" -type f | wc -l)" "$result" \
    >"$out/logs/$name.result"
  [ "$result" = ok ]
}

jobs=1
[ "$(nproc)" -ge 2 ] && jobs=2
echo "fuzz.sh: ${#targets[@]} targets, $seconds s each, $jobs at a time"
running=0
for name in "${targets[@]}"; do
  rm -f "$out/logs/$name.result"
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_target "$name" &
  running=$((running + 1))
done
wait || true

failed=0
printf '%-18s %12s %8s  %s\n' target execs corpus result
for name in "${targets[@]}"; do
  if [ -f "$out/logs/$name.result" ]; then
    cat "$out/logs/$name.result"
    grep -q '  ok$' "$out/logs/$name.result" || failed=1
  else
    printf '%-18s %12s %8s  %s\n' "$name" '?' '?' "no result, see $out/logs/$name.log"
    failed=1
  fi
done
exit "$failed"
