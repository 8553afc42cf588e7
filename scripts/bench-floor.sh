#!/usr/bin/env bash
# Ours next to the floor program (bench/floor.cc) on each bench workload
# (scripts/bench-workloads.sh: shared, mixed, icu), in one run:
#   - instructions per request (callgrind, from 2,000 and 20,000 lines);
#   - heap allocations per request (bench/allocation_counter.cc preloaded,
#     from 20,000 and LINES lines), on the whole workload and on its
#     supported-key lines (the format key is one the development language
#     knows);
#   - wall and CPU time per request on LINES lines, median of alternating
#     runs;
#   - how many answers and log lines (timestamps stripped) are the same
#     bytes as the floor's;
#   - peak resident memory at 10,000 and 1,000,000 lines;
#   - where ours spends its instructions per request (top inclusive
#     functions, the difference of the two callgrind profiles);
# and the cost of one 1 MiB line (524,000 small arguments: instructions,
# wall time, peak memory). Per-request figures are the difference of two
# input sizes divided by the difference of their lines, so start-up and
# first uses cancel out. Each figure comes with its ratio to the floor and
# the target (instructions <= 1.5x, allocations <= 8 on the supported-key
# path, wall <= 1.5x).
#
# Usage: scripts/bench-floor.sh [build-dir] [program]
#   build-dir  default build-bench (built with the benchmarks)
#   program    default <build-dir>/bin/OrvaneNotificationServiceExtension
# Environment: ZVK_BENCH_REPETITIONS (alternating runs, default 5),
# ZVK_FLOOR_LINES (LINES, default 200000), ZVK_FLOOR_PEAK_LINES (the larger
# peak-memory run, default 1000000), ZVK_FLOOR_WORKLOADS (a subset,
# default "shared mixed icu"), ZVK_SHARED_BENCH (see bench-workloads.sh).
# The generated inputs stay in <build-dir>/floor-data for the next run.
set -euo pipefail
program_given=${2:+$(realpath "$2")}
cd "$(dirname "$0")/.."
build=${1:-build-bench}
runs=${ZVK_BENCH_REPETITIONS:-5}
lines=${ZVK_FLOOR_LINES:-200000}
peak_lines=${ZVK_FLOOR_PEAK_LINES:-1000000}

source scripts/bench-common.sh
source scripts/bench-workloads.sh
read -r -a workloads <<< "${ZVK_FLOOR_WORKLOADS:-${bench_workloads[*]}}"
build_bench "$build"
bin=$(realpath "$build/bin")
program=${program_given:-$bin/OrvaneNotificationServiceExtension}
floor=$bin/zvk_floor
measure=$bin/zvk_measure
generator=$bin/zvk_request_generator
counter=$(realpath "$(find "$build" -name libzvk_allocation_counter.so | head -n 1)")
data=$build/floor-data
mkdir -p "$data"

print_machine
echo "program: $program"

# ---- inputs -----------------------------------------------------------------
# input W N -> the file of N lines of workload W, made once.
input() {
  local file=$data/$1-$2.jsonl
  [ -s "$file" ] || workload_lines "$1" "$2" "$generator" > "$file"
  echo "$file"
}

supported_filter='
import json, sys
bundle = sys.argv[1]
with open(f"{bundle}/Info.json") as f:
    development = json.load(f).get("DevelopmentLanguage", "en")
with open(f"{bundle}/strings/{development}.json") as f:
    keys = set(json.load(f))
for line in sys.stdin:
    try:
        info = json.loads(line)["content"]["userInfo"]
        if info.get("ZVKUserNotificationFormatStringKey") in keys:
            sys.stdout.write(line)
    except (ValueError, KeyError, TypeError, AttributeError):
        pass
'

# supported W N -> the lines of input W N whose format key the development
# language's table holds.
supported() {
  local file=$data/$1-$2-supported.jsonl bundle
  bundle=$(workload_bundle "$1" "$program")
  [ -s "$file" ] || python3 -c "$supported_filter" "$bundle" < "$(input "$1" "$2")" > "$file"
  echo "$file"
}

# ---- runs -------------------------------------------------------------------
# run WHO W [command prefix...] < input: ours or the floor on workload W's
# bundle, answers to standard output and the log to standard error.
run() {
  local who=$1 workload=$2 bundle
  shift 2
  bundle=$(workload_bundle "$workload" "$program")
  if [ "$who" = ours ]; then
    "$@" "$program" --bundle "$bundle"
  else
    "$@" "$floor" "$bundle"
  fi
}

# instructions WHO W FILE -> total instructions of one run (profile kept)
instructions() {
  local out
  out=$data/callgrind.$1.$(basename "$3" .jsonl)
  run "$1" "$2" valgrind --tool=callgrind --callgrind-out-file="$out" < "$3" > /dev/null 2>&1
  awk '/^summary:/ { print $2 }' "$out"
}

# allocations WHO W FILE -> "calls bytes" of one run
allocations() {
  local file=$data/allocations.txt
  rm -f "$file"
  run "$1" "$2" env ZVK_ALLOCATION_COUNT_FILE="$file" LD_PRELOAD="$counter" < "$3" > /dev/null 2>&1
  # The last line is the program's own (a shell may write its own before).
  tail -n 1 "$file" | sed 's/allocations=\([0-9]*\) allocated_bytes=\([0-9]*\)/\1 \2/'
}

# measured WHO W FILE OUT LOG -> "wall_us maxrss_kib cpu_us" of one run
measured() {
  run "$1" "$2" "$measure" < "$3" > "$4" 2> "$5"
  tail -n 1 "$5" | sed 's/wall_us=\([0-9]*\) maxrss_kib=\([0-9]*\) cpu_us=\([0-9]*\).*/\1 \2 \3/'
}

per() { awk -v a="$1" -v b="$2" -v n="$3" 'BEGIN { printf "%.2f", (b - a) / n }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2fx", a / b }'; }
strip() { head -n -1 "$1" | sed -E 's/^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:.]+Z //'; }

# The top inclusive functions per request of two callgrind profiles of one
# program (SMALL and LARGE lines).
top_functions() {
  local small=$1 large=$2 count=$3
  awk -v n="$count" '
    FNR == 1 { file++ }
    /^ *[0-9,]+ \([ 0-9.]+%\) / {
      ir = $1; gsub(",", "", ir); name = $0; sub(/^ *[0-9,]+ \([ 0-9.]+%\) +/, "", name)
      sub(/ \[.*\]$/, "", name)
      if (file == 1) a[name] += ir; else b[name] += ir
    }
    END { for (k in b) printf "%12.0f  %s\n", (b[k] - a[k]) / n, k }' \
    <(callgrind_annotate --inclusive=yes --threshold=100 "$small" 2>/dev/null) \
    <(callgrind_annotate --inclusive=yes --threshold=100 "$large" 2>/dev/null) |
    sort -rn | awk '!/PROGRAM TOTALS|below main|__libc_start|0x0000|:main$|runServeCommand|runHostedExtension|runHost\(|Server::run\(/ &&
                    shown++ < 20 { sub(/\?\?\?:/, ""); print substr($0, 1, 150) }'
}

summary=$data/summary.txt
: > "$summary"
for w in "${workloads[@]}"; do
  echo
  echo "======== workload $w (bundle $(workload_bundle "$w" "$program"))"
  small=$(input "$w" 2000); large=$(input "$w" 20000); long=$(input "$w" "$lines")
  all=$(supported "$w" "$lines")
  supported_lines=$(wc -l < "$all")
  # The smaller supported-key run: a tenth of them, as the whole runs are
  # 20,000 lines against LINES.
  supported_small=$((supported_lines / 10))
  head -n "$supported_small" "$all" > "$data/$w-supported-small.jsonl"

  echo "== per request: instructions (2,000 and 20,000 lines), allocations (20,000 and $lines lines)"
  printf '%-6s %13s %12s %10s %19s\n' "" instructions allocations bytes "supported-key alloc"
  declare -A ir al sa
  for who in ours floor; do
    a=$(instructions "$who" "$w" "$small"); b=$(instructions "$who" "$w" "$large")
    ir[$who]=$(( (b - a) / 18000 ))
    read -r c1 b1 < <(allocations "$who" "$w" "$large")
    read -r c2 b2 < <(allocations "$who" "$w" "$long")
    al[$who]=$(per "$c1" "$c2" $((lines - 20000)))
    read -r s1 _ < <(allocations "$who" "$w" "$data/$w-supported-small.jsonl")
    read -r s2 _ < <(allocations "$who" "$w" "$all")
    sa[$who]=$(per "$s1" "$s2" $((supported_lines - supported_small)))
    printf '%-6s %13s %12s %10.0f %19s\n' "$who" "${ir[$who]}" "${al[$who]}" \
      "$(per "$b1" "$b2" $((lines - 20000)))" "${sa[$who]}"
  done
  echo "($supported_lines of $lines lines have a supported key; their allocations from $supported_small and $supported_lines of them)"

  echo "== time on $lines lines, median of $runs alternating runs (us per request)"
  rm -f "$data/ours.times" "$data/floor.times"
  for ((i = 0; i < runs; i++)); do
    for who in ours floor; do
      measured "$who" "$w" "$long" "$data/$who.out" "$data/$who.log" >> "$data/$who.times"
    done
  done
  ow=$(cut -d' ' -f1 "$data/ours.times" | median); fw=$(cut -d' ' -f1 "$data/floor.times" | median)
  oc=$(cut -d' ' -f3 "$data/ours.times" | median); fc=$(cut -d' ' -f3 "$data/floor.times" | median)
  printf '%-6s %8s %8s\n' "" wall cpu
  printf '%-6s %8s %8s\n' ours "$(per 0 "$ow" "$lines")" "$(per 0 "$oc" "$lines")"
  printf '%-6s %8s %8s\n' floor "$(per 0 "$fw" "$lines")" "$(per 0 "$fc" "$lines")"

  total=$(wc -l < "$data/ours.out")
  same=$(paste -d '\t' "$data/ours.out" "$data/floor.out" | awk -F '\t' '$1 == $2' | wc -l)
  logs=$(strip "$data/ours.log" | wc -l)
  same_log=$(paste -d '\t' <(strip "$data/ours.log") <(strip "$data/floor.log") | awk -F '\t' '$1 == $2' | wc -l)
  echo "== same bytes as the floor: answers $same of $total, log lines $same_log of $logs (timestamps stripped)"

  echo "== peak resident memory (KiB)"
  declare -A peak
  for n in 10000 "$peak_lines"; do
    for who in ours floor; do
      read -r _ peak[$who$n] _ < <(measured "$who" "$w" "$(input "$w" "$n")" /dev/null "$data/peak.log")
    done
    printf '%-8s lines: ours %8s, floor %8s\n' "$n" "${peak[ours$n]}" "${peak[floor$n]}"
  done

  echo "== where ours spends its instructions per request (inclusive, top 20 below the serve loop)"
  top_functions "$data/callgrind.ours.$w-2000" "$data/callgrind.ours.$w-20000" 18000

  printf '%-7s %7s %7s %7s %7s %7s %7s %7s %7s %6s %6s %8s %8s\n' "$w" "${ir[ours]}" "${ir[floor]}" \
    "$(ratio "${ir[ours]}" "${ir[floor]}")" "${al[ours]}" "${al[floor]}" "${sa[ours]}" \
    "$(per 0 "$ow" "$lines")" "$(per 0 "$fw" "$lines")" "$(ratio "$ow" "$fw")" \
    "$(ratio "$oc" "$fc")" "${peak[ours10000]}/${peak[ours$peak_lines]}" \
    "${peak[floor10000]}/${peak[floor$peak_lines]}" >> "$summary"
  printf '%-7s answers %s/%s, log lines %s/%s the same as the floor\n' "$w" "$same" "$total" \
    "$same_log" "$logs" >> "$data/same.txt"
done

echo
echo "======== one 1 MiB line (524,000 small arguments; the bench's own bundle)"
wide=$data/wide.jsonl
[ -s "$wide" ] || "$bin/zvk_hostile_inputs" small-elements 1048000 > "$wide"
empty=$data/empty.jsonl
: > "$empty"
printf '%-6s %14s %10s %10s\n' "" instructions wall_us peak_kib
for who in ours floor; do
  a=$(instructions "$who" mixed "$empty"); b=$(instructions "$who" mixed "$wide")
  rm -f "$data/wide.times"
  for ((i = 0; i < runs; i++)); do measured "$who" mixed "$wide" /dev/null "$data/wide.log" >> "$data/wide.times"; done
  printf '%-6s %14s %10s %10s\n' "$who" $((b - a)) "$(cut -d' ' -f1 "$data/wide.times" | median)" \
    "$(cut -d' ' -f2 "$data/wide.times" | median)"
done

echo
echo "======== summary (instructions and allocations per request; wall us per request; peak KiB at 10,000/1,000,000 lines)"
printf '%-7s %7s %7s %7s %7s %7s %7s %7s %7s %6s %6s %8s %8s\n' workload "Ir" "Ir" "Ir" alloc alloc \
  "alloc" wall wall wall cpu peak peak
printf '%-7s %7s %7s %7s %7s %7s %7s %7s %7s %6s %6s %8s %8s\n' "" ours floor ratio ours floor \
  "ours,sk" ours floor ratio ratio ours floor
cat "$summary"
cat "$data/same.txt"
rm -f "$data/same.txt"
echo "targets: Ir ratio <= 1.50x; allocations <= 8 per request on the supported-key path (ours,sk); wall ratio <= 1.50x;"
echo "peak memory flat from 10,000 to 1,000,000 lines; the 1 MiB line no costlier than before"
