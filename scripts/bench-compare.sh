#!/usr/bin/env bash
# Compares two benchmark builds side by side in one run, so that both see
# the same machine and the same load: each benchmark of zvk_service_bench
# in both builds back to back, in alternating rounds with the same settings
# (the earlier build first in odd rounds, the later first in even ones),
# then end-to-end requests per second of each build's program on the same
# generated lines, alternating in the same way. Prints the median of the
# rounds for each build and the ratio later / earlier (above 1.00: the
# later build takes longer, or serves more requests per second).
#
# Usage: scripts/bench-compare.sh OLD_BUILD [NEW_BUILD]
#   OLD_BUILD  a build directory configured with -DZVK_BUILD_BENCH=ON and
#              built, for example of a worktree of an earlier commit
#   NEW_BUILD  default build-bench; configured and built from this tree
#              first, as scripts/bench.sh does
# Environment: ZVK_BENCH_ROUNDS (in-process rounds, default 15),
# ZVK_BENCH_MIN_TIME (seconds of each benchmark per round, default 0.2),
# ZVK_BENCH_E2E_ROUNDS (end-to-end rounds, default 5), ZVK_BENCH_LINES
# (generated lines, default 1000000).
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -ge 1 ] && [ $# -le 2 ] || { sed -n '11,19p' "$0" >&2; exit 2; }
old=$1
new=${2:-build-bench}
rounds=${ZVK_BENCH_ROUNDS:-15}
e2e_rounds=${ZVK_BENCH_E2E_ROUNDS:-5}
lines=${ZVK_BENCH_LINES:-1000000}
min_time=${ZVK_BENCH_MIN_TIME:-0.2}

source scripts/bench-common.sh
command -v jq >/dev/null || { echo "bench-compare.sh needs jq" >&2; exit 1; }
if [ "$new" = build-bench ]; then
  build_bench "$new"
fi
for build in "$old" "$new"; do
  for tool in OrvaneNotificationServiceExtension zvk_service_bench zvk_measure; do
    [ -x "$build/bin/$tool" ] || { echo "$build/bin/$tool: missing (build with -DZVK_BUILD_BENCH=ON)" >&2; exit 1; }
  done
done

data=$new/bench-compare
mkdir -p "$data"
rm -f "$data"/*.txt

print_machine
echo "earlier: $old"
echo "later:   $new"

# The benchmarks both builds have; a name only one of them has is listed and
# left out.
"$old/bin/zvk_service_bench" --benchmark_list_tests | sort > "$data/names-old.list"
"$new/bin/zvk_service_bench" --benchmark_list_tests | sort > "$data/names-new.list"
comm -12 "$data/names-old.list" "$data/names-new.list" > "$data/names.list"
only=$(comm -3 "$data/names-old.list" "$data/names-new.list" | tr -d '\t' | tr '\n' ' ')
[ -n "$only" ] && echo "benchmarks in one build only (left out): $only"

# bench SIDE BUILD NAME: one repetition of benchmark NAME, as a
# "name real_ns cpu_ns" line appended to $data/SIDE.txt.
bench() {
  local pattern
  pattern="^$(printf '%s' "$3" | sed 's/[]$*+?(){}|.^[]/\\&/g')\$"
  "$2/bin/zvk_service_bench" --benchmark_filter="$pattern" --benchmark_format=json \
    --benchmark_min_time="$min_time" --benchmark_out="$data/run.json" \
    --benchmark_out_format=json >/dev/null 2>&1
  jq -r '.benchmarks[] | select(.run_type == "iteration") | "\(.run_name) \(.real_time) \(.cpu_time)"' \
    "$data/run.json" >> "$data/$1.txt"
}
# column SIDE NAME FIELD: the median of FIELD (2 real, 3 CPU) over the rounds.
column() { awk -v n="$2" -v f="$3" '$1 == n { print $f }' "$data/$1.txt" | median; }

echo
echo "== in process: ns per request, median of $rounds alternating rounds"
# Each benchmark runs in both builds back to back, so that a burst of other
# work on the machine falls on both alike. The floors run the same code in
# both builds: their ratios show how far the noise reaches.
for round in $(seq "$rounds"); do
  while read -r name; do
    if [ $((round % 2)) -eq 1 ]; then
      bench old "$old" "$name"; bench new "$new" "$name"
    else
      bench new "$new" "$name"; bench old "$old" "$name"
    fi
  done < "$data/names.list"
done
printf '%-22s %10s %10s %8s %10s %10s %8s\n' benchmark earlier later ratio cpu_earlier cpu_later cpu_ratio
while read -r name; do
  awk -v n="$name" -v a="$(column old "$name" 2)" -v b="$(column new "$name" 2)" \
    -v c="$(column old "$name" 3)" -v d="$(column new "$name" 3)" \
    'BEGIN { printf "%-22s %10.0f %10.0f %7.3fx %10.0f %10.0f %7.3fx\n", n, a, b, b / a, c, d, d / c }'
done < "$data/names.list"

echo
echo "== end to end: $lines generated lines through each program, median of $e2e_rounds alternating rounds"
generator=$new/bin/zvk_request_generator
[ -x "$generator" ] || generator=$old/bin/zvk_request_generator
"$generator" --strings examples/strings --count "$lines" --seed 2024 > "$data/requests.jsonl"
# e2e SIDE BUILD: one run, "wall_us maxrss_kib cpu_us" appended to $data/e2e-SIDE.txt.
e2e() {
  measure_run "$new/bin/zvk_measure" "$2/bin/OrvaneNotificationServiceExtension" \
    "$data/requests.jsonl" "$data/answers-$1.jsonl" "$data/log-$1.txt" >> "$data/e2e-$1.txt"
  local answers
  answers=$(wc -l < "$data/answers-$1.jsonl")
  [ "$answers" -eq "$lines" ] || { echo "$2: expected $lines answers, got $answers" >&2; exit 1; }
}
for round in $(seq "$e2e_rounds"); do
  if [ $((round % 2)) -eq 1 ]; then e2e old "$old"; e2e new "$new"; else e2e new "$new"; e2e old "$old"; fi
done
rate() { awk -v f="$2" '{ print $f }' "$data/e2e-$1.txt" | median; }
printf '%-24s %12s %12s %8s\n' 'requests per second' earlier later ratio
for field in 1:wall 3:cpu; do
  awk -v what="by ${field#*:} time" -v a="$(rate old "${field%:*}")" -v b="$(rate new "${field%:*}")" \
    -v n="$lines" 'BEGIN { printf "%-24s %12.0f %12.0f %7.3fx\n", what, n / (a / 1e6), n / (b / 1e6), a / b }'
done
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
