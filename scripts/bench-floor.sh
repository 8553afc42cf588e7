#!/usr/bin/env bash
# Ours next to the floor program (bench/floor.cc) on the shared workload, in
# one run: instructions per request (callgrind), heap allocations per request
# (bench/allocation_counter.cc preloaded), CPU and wall time per request
# (median of alternating runs), peak resident memory at two input sizes, and
# how many answers and log lines (timestamps stripped) are the same bytes.
# Per-request figures are the difference of two input sizes divided by the
# difference of their lines, so start-up does not count.
#
# Usage: scripts/bench-floor.sh [build-dir] [program]
#   build-dir  default build-bench (built with the benchmarks)
#   program    default <build-dir>/bin/OrvaneNotificationServiceExtension
# The workload's generator and bundle are taken from $ZVK_SHARED_BENCH
# (default /work/shared/bench): gen_requests.py and bundle/.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
shared=${ZVK_SHARED_BENCH:-/work/shared/bench}
runs=${ZVK_BENCH_REPETITIONS:-5}
lines=${ZVK_FLOOR_LINES:-200000}
seed=7

source scripts/bench-common.sh
build_bench "$build"
bin=$build/bin
program=${2:-$bin/OrvaneNotificationServiceExtension}
floor=$bin/zvk_floor
measure=$bin/zvk_measure
counter=$(find "$build" -name libzvk_allocation_counter.so | head -n 1)
data=$build/floor-data
mkdir -p "$data"
bundle=$shared/bundle

print_machine
for n in 2000 20000 10000 "$lines" 1000000; do
  [ -s "$data/req-$n.jsonl" ] || python3 "$shared/gen_requests.py" "$n" "$seed" > "$data/req-$n.jsonl"
done

ours() { "$program" --bundle "$bundle" "$@"; }
theirs() { "$floor" "$bundle" "$@"; }

# instructions NAME INPUT -> total instructions of one run under callgrind
instructions() {
  local name=$1 input=$2 out=$data/callgrind.$1.$(basename "$2")
  if [ "$name" = ours ]; then
    valgrind --tool=callgrind --callgrind-out-file="$out" "$program" --bundle "$bundle" \
      < "$input" > /dev/null 2>&1
  else
    valgrind --tool=callgrind --callgrind-out-file="$out" "$floor" "$bundle" \
      < "$input" > /dev/null 2>&1
  fi
  awk '/^summary:/ { print $2 }' "$out"
}

# allocations NAME INPUT -> "calls bytes" of one run
allocations() {
  local file=$data/allocations.txt
  rm -f "$file"
  if [ "$1" = ours ]; then
    ZVK_ALLOCATION_COUNT_FILE=$file LD_PRELOAD=$counter "$program" --bundle "$bundle" \
      < "$2" > /dev/null 2>&1
  else
    ZVK_ALLOCATION_COUNT_FILE=$file LD_PRELOAD=$counter "$floor" "$bundle" < "$2" > /dev/null 2>&1
  fi
  # The last line is the program's own (a shell may write its own before).
  tail -n 1 "$file" | sed 's/allocations=\([0-9]*\) allocated_bytes=\([0-9]*\)/\1 \2/'
}

echo
echo "== per request, from 2,000 and 20,000 lines (instructions) and 20,000 and $lines (allocations)"
printf '%-8s %14s %12s %14s\n' program instructions allocations bytes_allocated
declare -A ir al by
for who in ours floor; do
  a=$(instructions "$who" "$data/req-2000.jsonl")
  b=$(instructions "$who" "$data/req-20000.jsonl")
  ir[$who]=$(( (b - a) / 18000 ))
  read -r c1 b1 < <(allocations "$who" "$data/req-20000.jsonl")
  read -r c2 b2 < <(allocations "$who" "$data/req-$lines.jsonl")
  al[$who]=$(awk -v a="$c1" -v b="$c2" -v n=$((lines - 20000)) 'BEGIN { printf "%.2f", (b - a) / n }')
  by[$who]=$(awk -v a="$b1" -v b="$b2" -v n=$((lines - 20000)) 'BEGIN { printf "%.0f", (b - a) / n }')
  printf '%-8s %14s %12s %14s\n' "$who" "${ir[$who]}" "${al[$who]}" "${by[$who]}"
done
awk -v o="${ir[ours]}" -v f="${ir[floor]}" 'BEGIN { printf "instructions: ours / floor = %.2fx (target <= 1.50x)\n", o / f }'

echo
echo "== time on $lines lines, median of $runs alternating runs (us per request)"
input=$data/req-$lines.jsonl
for ((i = 0; i < runs; i++)); do
  "$measure" "$program" --bundle "$bundle" < "$input" > "$data/ours.out" 2> "$data/ours.log"
  tail -n 1 "$data/ours.log" >> "$data/ours.times.$$"
  "$measure" "$floor" "$bundle" < "$input" > "$data/floor.out" 2> "$data/floor.log"
  tail -n 1 "$data/floor.log" >> "$data/floor.times.$$"
done
field() { sed "s/.*$1=\([0-9]*\).*/\1/" "$2" | median; }
ow=$(field wall_us "$data/ours.times.$$"); fw=$(field wall_us "$data/floor.times.$$")
oc=$(field cpu_us "$data/ours.times.$$"); fc=$(field cpu_us "$data/floor.times.$$")
rm -f "$data/ours.times.$$" "$data/floor.times.$$"
printf '%-8s %10s %10s\n' program wall_us cpu_us
awk -v w="$ow" -v c="$oc" -v n="$lines" 'BEGIN { printf "%-8s %10.2f %10.2f\n", "ours", w / n, c / n }'
awk -v w="$fw" -v c="$fc" -v n="$lines" 'BEGIN { printf "%-8s %10.2f %10.2f\n", "floor", w / n, c / n }'
awk -v a="$ow" -v b="$fw" -v c="$oc" -v d="$fc" \
  'BEGIN { printf "ours / floor: wall %.2fx, cpu %.2fx (target <= 1.50x)\n", a / b, c / d }'

echo
echo "== same bytes as the floor on $lines lines (its error answers are approximate)"
strip() { sed -E 's/^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:.]+Z //' "$1"; }
total=$(wc -l < "$data/ours.out")
same=$(paste -d '\t' "$data/ours.out" "$data/floor.out" | awk -F '\t' '$1 == $2' | wc -l)
echo "answers: $same of $total the same"
head -n -1 "$data/ours.log" > "$data/ours.log.body"; head -n -1 "$data/floor.log" > "$data/floor.log.body"
if cmp -s <(strip "$data/ours.log.body") <(strip "$data/floor.log.body"); then
  echo "log: the same"
else
  echo "log: differs ($(wc -l < "$data/ours.log.body") lines ours, $(wc -l < "$data/floor.log.body") floor)"
fi

echo
echo "== peak resident memory (KiB)"
for n in 10000 1000000; do
  o=$("$measure" "$program" --bundle "$bundle" < "$data/req-$n.jsonl" 2>&1 >/dev/null | tail -n 1 |
    sed 's/.*maxrss_kib=\([0-9]*\).*/\1/')
  f=$("$measure" "$floor" "$bundle" < "$data/req-$n.jsonl" 2>&1 >/dev/null | tail -n 1 |
    sed 's/.*maxrss_kib=\([0-9]*\).*/\1/')
  printf '%-10s ours %8s floor %8s\n' "$n lines" "$o" "$f"
done
