#!/usr/bin/env bash
# Builds the benchmarks in release mode (in build-bench/) and prints, in one
# run: each request path's in-process cost as a ratio to its floor; debug
# messages off next to a build without them; end-to-end requests per second
# through the program on one core; peak resident memory for 10,000 and
# 1,000,000 request lines; figures for hostile input (many locales, keys of
# one hash value, a tag of many variants, a wide line); the cost of a table
# of "% " x 2M and of a plural entry of 250,000 exact values against plain
# ones; locales rotating per request (every numbering system, every bundle
# language; positive and negative numbers) against one locale; the median cold
# start of one request next to a process that only loads ICU and formats
# one number; the core count.
# Usage: scripts/bench.sh [build-dir]   (default: build-bench)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
repetitions=${ZVK_BENCH_REPETITIONS:-7}
cold_runs=${ZVK_BENCH_COLD_RUNS:-41}
big=1000000
small=10000

source scripts/bench-common.sh

bash scripts/install.sh >&2
for tool in jq; do
  command -v "$tool" >/dev/null || { echo "bench.sh needs $tool" >&2; exit 1; }
done
build_bench "$build"

bin=$build/bin
data=$build/bench-data
mkdir -p "$data"
program=$bin/OrvaneNotificationServiceExtension
measure=$bin/zvk_measure
# The program serves requests on one thread, so it uses one core; runs are
# not pinned, so that a core busy with other work does not slow them down.
# Figures from CPU time are printed beside those from wall time.

print_machine

echo
echo "== in process: ns per request through didReceive, median of $repetitions, logs rendered and dropped"
"$bin/zvk_service_bench" --benchmark_repetitions="$repetitions" \
  --benchmark_report_aggregates_only=true --benchmark_format=json \
  --benchmark_out="$data/inprocess.json" --benchmark_out_format=json >/dev/null 2>&1
medians "$data/inprocess.json" > "$data/inprocess.txt"
printf '%-22s %10s %10s %8s  %s\n' path ns floor_ns ratio target
for p in localized fallback suppressed localized_debug; do
  floor=${p%_debug}
  t=$(ns "path/$p" "$data/inprocess.txt")
  f=$(ns "floor/$floor" "$data/inprocess.txt")
  target="<= 2.00"
  [ "$p" = localized_debug ] && target="(debug on; no target)"
  awk -v p="$p" -v t="$t" -v f="$f" -v g="$target" \
    'BEGIN { printf "%-22s %10.0f %10.0f %7.2fx  %s\n", p, t, f, t / f, g }'
done

echo
echo "== debug messages off vs compiled out (ns per request, median of $repetitions)"
"$bin/zvk_service_bench_without_debug_log" --benchmark_filter='^path/(localized|fallback|suppressed)$' \
  --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true \
  --benchmark_format=json --benchmark_out="$data/stripped.json" --benchmark_out_format=json \
  >/dev/null 2>&1
medians "$data/stripped.json" > "$data/stripped.txt"
# Noise: the larger of the two runs' standard deviations across repetitions.
stddev() {
  jq -r --arg n "$1" '.benchmarks[] | select(.aggregate_name == "stddev" and .run_name == $n) | .real_time' "$2"
}
printf '%-22s %10s %10s %8s %8s  %s\n' path debug_off stripped diff noise verdict
for p in localized fallback suppressed; do
  a=$(ns "path/$p" "$data/inprocess.txt")
  b=$(ns "path/$p" "$data/stripped.txt")
  sa=$(stddev "path/$p" "$data/inprocess.json")
  sb=$(stddev "path/$p" "$data/stripped.json")
  awk -v p="$p" -v a="$a" -v b="$b" -v sa="$sa" -v sb="$sb" 'BEGIN {
    d = (a - b) / b * 100; n = (sa > sb ? sa : sb) / b * 100 * 2; if (n < 2) n = 2
    printf "%-22s %10.0f %10.0f %+7.1f%% %7.1f%%  %s\n", p, a, b, d, n, (d <= n && d >= -n) ? "within noise" : "outside noise"
  }'
done

echo
echo "== end to end: $big generated lines through the program (answers and default-level log to files)"
"$bin/zvk_request_generator" --strings examples/strings --count "$big" --seed 2024 > "$data/requests-$big.jsonl"
"$bin/zvk_request_generator" --strings examples/strings --count "$small" --seed 2024 > "$data/requests-$small.jsonl"
run() {  # run LINES -> "wall_us maxrss_kib cpu_us" of one run
  measure_run "$measure" "$program" "$data/requests-$1.jsonl" "$data/answers-$1.jsonl" \
    "$data/log-$1.txt"
}
: > "$data/e2e.txt"
for _ in 1 2 3; do run "$big" >> "$data/e2e.txt"; done
answers=$(wc -l < "$data/answers-$big.jsonl")
[ "$answers" -eq "$big" ] || { echo "expected $big answers, got $answers" >&2; exit 1; }
wall=$(awk '{ print $1 }' "$data/e2e.txt" | median)
cpu=$(awk '{ print $3 }' "$data/e2e.txt" | median)
awk -v w="$wall" -v c="$cpu" -v n="$big" 'BEGIN {
  printf "requests per second (median of 3, one thread): %.0f by wall time, %.0f by CPU time   (target >= 300000)\n", n / (w / 1e6), n / (c / 1e6)
}'
echo "log lines per run: $(($(wc -l < "$data/log-$big.txt") - 1)), suppressed answers: $(grep -c '"suppressed":true' "$data/answers-$big.jsonl")"

echo
echo "== peak resident memory"
rss_big=$(awk '{ print $2 }' "$data/e2e.txt" | sort -n | tail -n 1)
rss_small=$(run "$small" | awk '{ print $2 }')
awk -v s="$rss_small" -v b="$rss_big" -v ns="$small" -v nb="$big" 'BEGIN {
  printf "%8d lines: %6.2f MiB\n%8d lines: %6.2f MiB\n", ns, s / 1024, nb, b / 1024
  printf "growth: %+.1f%% (target within 10%%), largest %.2f MiB (target < 16 MiB)\n", (b - s) / s * 100, (b > s ? b : s) / 1024
}'

echo
echo "== hostile input (figures only; tests/product/robustness_test.py checks the behaviour)"
hostile=$bin/zvk_hostile_inputs
measured() {  # measured FILE [OPTIONS...] -> "wall_us maxrss_kib" of one run on FILE
  local file=$1
  shift
  "$measure" "$program" "$@" < "$file" > /dev/null 2> "$data/hostile.err" || true
  tail -n 1 "$data/hostile.err" | sed 's/wall_us=\([0-9]*\) maxrss_kib=\([0-9]*\).*/\1 \2/'
}
"$hostile" one-tag 100000 > "$data/one-tag.jsonl"
"$hostile" distinct-tags 100000 > "$data/distinct-tags.jsonl"
read -r _ rss_one < <(measured "$data/one-tag.jsonl")
read -r _ rss_distinct < <(measured "$data/distinct-tags.jsonl")
awk -v a="$rss_one" -v b="$rss_distinct" 'BEGIN {
  printf "100,000 requests, peak resident memory: one locale %.2f MiB, each its own locale %.2f MiB (%+.1f%%, target: flat)\n", a / 1024, b / 1024, (b - a) / a * 100
}'
"$hostile" colliding-keys 32768 > "$data/colliding-keys.jsonl"
"$hostile" random-keys 32768 > "$data/random-keys.jsonl"
: > "$data/keys.txt"
for _ in 1 2 3; do
  echo "$(measured "$data/colliding-keys.jsonl" --max-line-bytes 16777216 | cut -d' ' -f1)" \
    "$(measured "$data/random-keys.jsonl" --max-line-bytes 16777216 | cut -d' ' -f1)" >> "$data/keys.txt"
done
colliding=$(awk '{ print $1 }' "$data/keys.txt" | median)
random=$(awk '{ print $2 }' "$data/keys.txt" | median)
awk -v c="$colliding" -v r="$random" -v cb="$(wc -c < "$data/colliding-keys.jsonl")" \
    -v rb="$(wc -c < "$data/random-keys.jsonl")" 'BEGIN {
  printf "32,768 user-info keys of one std::hash value: %.0f ms (%.1f MB line); random keys of that length: %.0f ms (%.1f MB line); per byte %.2fx (target: near 1)\n", c / 1000, cb / 1e6, r / 1000, rb / 1e6, (c / cb) / (r / rb)
}'
"$hostile" variants 100000 > "$data/variants.jsonl"
read -r wall_variants _ < <(measured "$data/variants.jsonl")
awk -v w="$wall_variants" -v b="$(wc -c < "$data/variants.jsonl")" 'BEGIN {
  printf "a locale tag of 100,000 variants (%.0f KB line): %.0f ms for the process (refused before ICU parses it)\n", b / 1000, w / 1000
}'
"$hostile" small-elements 1048000 > "$data/small-elements.jsonl"
read -r _ rss_wide < <(measured "$data/small-elements.jsonl")
awk -v w="$rss_wide" -v s="$rss_small" 'BEGIN {
  printf "one 1 MiB line of 524,000 small elements: peak %.2f MiB, %.1f MiB above a run of 10,000 ordinary lines\n", w / 1024, (w - s) / 1024
}'

echo
echo "== cost of a table (figures only)"
# A bundle like the built one whose only table is the given bytes.
table_bundle() {  # table_bundle NAME KIND ARG -> the bundle's folder
  local dir=$data/$1.bundle
  rm -rf "$dir"
  mkdir -p "$dir/strings"
  cp "$bin/OrvaneNotificationServiceExtension.bundle/Info.json" "$dir/"
  "$hostile" "$2" "$3" > "$dir/strings/en.json"
  echo "$dir"
}
"$hostile" key-requests 1 > "$data/key-1.jsonl"
"$hostile" key-requests 200000 > "$data/key-200000.jsonl"
percent=$(table_bundle percent percent-table 4000000)
plain=$(table_bundle plain plain-table 4000000)
: > "$data/tables.txt"
for _ in 1 2 3; do
  echo "$(measured "$data/key-1.jsonl" --bundle "$percent" --locale en | cut -d' ' -f2)" \
    "$(measured "$data/key-1.jsonl" --bundle "$plain" --locale en | cut -d' ' -f2)" >> "$data/tables.txt"
done
rss_percent=$(awk '{ print $1 }' "$data/tables.txt" | median)
rss_plain=$(awk '{ print $2 }' "$data/tables.txt" | median)
awk -v p="$rss_percent" -v q="$rss_plain" -v f="$rss_small" 'BEGIN {
  printf "a 4 MB table {\"K\": \"%% \" x 2M} served once: peak %.2f MiB; a plain 4 MB table: %.2f MiB; above a run of 10,000 ordinary lines: %.2f against %.2f MiB (%.2fx, target <= 3)\n", p / 1024, q / 1024, (p - f) / 1024, (q - f) / 1024, (p - f) / (q - f)
}'
exact=$(table_bundle exact exact-plural 250000)
entry=$(table_bundle entry plain-entry 1)
# Time per request: the run of 200,000 requests less the run of one, which
# leaves out starting and reading the table.
per_request() {  # per_request BUNDLE -> ns per request, median of 3
  for _ in 1 2 3; do
    a=$(measured "$data/key-200000.jsonl" --bundle "$1" --locale en | cut -d' ' -f1)
    b=$(measured "$data/key-1.jsonl" --bundle "$1" --locale en | cut -d' ' -f1)
    echo $(((a - b) * 1000 / 199999))
  done | median
}
ns_exact=$(per_request "$exact")
ns_entry=$(per_request "$entry")
awk -v e="$ns_exact" -v p="$ns_entry" 'BEGIN {
  printf "a plural entry of 250,000 exact values: %.0f ns per request; a plain entry: %.0f ns (%.2fx, target <= 5)\n", e, p, e / p
}'

echo
echo "== locales rotating per request (figures only; 200,000 requests through the program)"
mapfile -t languages < <(ls examples/strings | sed 's/\.json$//')
mapfile -t systems_en < <("$hostile" numbering-tags 1 en)
mapfile -t systems_all < <("$hostile" numbering-tags 1 "${languages[@]}")
"$hostile" rotating 200000 en > "$data/rotate-single.jsonl"
"$hostile" rotating 200000 "${systems_en[@]}" > "$data/rotate-systems.jsonl"
"$hostile" rotating 200000 "${systems_all[@]}" > "$data/rotate-all.jsonl"
# The same rotation, shorter: peak memory must not grow with the stream.
"$hostile" rotating 10000 "${systems_all[@]}" > "$data/rotate-all-10000.jsonl"
# Negative numbers, whose minus sign each locale's own formatter gives.
"$hostile" rotating-negative 200000 en > "$data/rotate-single-negative.jsonl"
"$hostile" rotating-negative 200000 "${systems_all[@]}" > "$data/rotate-all-negative.jsonl"
: > "$data/rotate.txt"
for _ in 1 2 3; do
  echo "$(measured "$data/rotate-single.jsonl")" "$(measured "$data/rotate-systems.jsonl")" \
    "$(measured "$data/rotate-all.jsonl")" "$(measured "$data/rotate-all-10000.jsonl")" \
    "$(measured "$data/rotate-single-negative.jsonl")" "$(measured "$data/rotate-all-negative.jsonl")" \
    >> "$data/rotate.txt"
done
col() { awk -v c="$1" '{ print $c }' "$data/rotate.txt" | median; }
awk -v s="$(col 1)" -v sm="$(col 2)" -v n="$(col 3)" -v nm="$(col 4)" -v a="$(col 5)" -v am="$(col 6)" \
    -v fm="$(col 8)" -v gs="$(col 9)" -v ga="$(col 11)" -v gam="$(col 12)" \
    -v ns="${#systems_en[@]}" -v na="${#systems_all[@]}" 'BEGIN {
  printf "one locale (en):                     %6.0f ns per request, peak %.2f MiB\n", s / 200, sm / 1024
  printf "en, %3d numbering systems:           %6.0f ns per request, peak %.2f MiB (%.2fx, target <= 1.5)\n", ns, n / 200, nm / 1024, n / s
  printf "%3d locales (languages x systems):   %6.0f ns per request, peak %.2f MiB (%.2fx, target <= 1.5)\n", na, a / 200, am / 1024, a / s
  printf "%3d locales, 10,000 / 200,000 requests: peak %.2f / %.2f MiB (%+.1f%%, target: flat)\n", na, fm / 1024, am / 1024, (am - fm) * 100 / fm
  printf "negative numbers, one locale (en):   %6.0f ns per request\n", gs / 200
  printf "negative numbers, %3d locales:       %6.0f ns per request, peak %.2f MiB (%.2fx, no target)\n", na, ga / 200, gam / 1024, ga / gs
}'

echo
echo "== cold start: one request in a fresh process, median of $cold_runs runs"
head -n 1 examples/requests.jsonl > "$data/one.jsonl"
: > "$data/cold-program.txt"
: > "$data/cold-floor.txt"
for _ in $(seq "$cold_runs"); do
  "$measure" "$program" < "$data/one.jsonl" > /dev/null 2> "$data/cold.err"
  tail -n 1 "$data/cold.err" | sed 's/wall_us=\([0-9]*\).*/\1/' >> "$data/cold-program.txt"
  "$measure" "$bin/zvk_icu_floor" > /dev/null 2> "$data/cold.err"
  tail -n 1 "$data/cold.err" | sed 's/wall_us=\([0-9]*\).*/\1/' >> "$data/cold-floor.txt"
done
cold=$(median < "$data/cold-program.txt")
floor=$(median < "$data/cold-floor.txt")
awk -v c="$cold" -v f="$floor" 'BEGIN {
  printf "program: %.2f ms   ICU floor: %.2f ms   ratio: %.2fx (target <= 1.50)\n", c / 1000, f / 1000, c / f
}'
