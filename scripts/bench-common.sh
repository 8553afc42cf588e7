# Pieces shared by scripts/bench.sh and scripts/bench-compare.sh; sourced,
# not run.

# build_bench DIR: configures DIR as a release build with the benchmarks and
# without the tests, and builds it; cmake's output goes to standard error.
build_bench() {
  cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZVK_BUILD_BENCH=ON \
    -DZVK_BUILD_TESTS=OFF >&2
  cmake --build "$1" >&2
}

# The "== machine" heading with the core count and the load average now.
print_machine() {
  echo "== machine"
  echo "cores (nproc): $(nproc)"
  echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
}

# The median of the numbers on standard input, one a line.
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The median real time of each benchmark in a Google Benchmark JSON file, as
# "name ns" lines.
medians() {
  jq -r '.benchmarks[] | select(.aggregate_name == "median") | "\(.run_name) \(.real_time)"' "$1"
}

# The value after NAME in a file of "name value" lines.
ns() { awk -v n="$1" '$1 == n { print $2 }' "$2"; }

# measure_run MEASURE PROGRAM INPUT ANSWERS LOG -> "wall_us maxrss_kib cpu_us"
# of one run of PROGRAM over INPUT, its answers and log written to files.
measure_run() {
  "$1" "$2" < "$3" > "$4" 2> "$5"
  tail -n 1 "$5" | sed 's/wall_us=\([0-9]*\) maxrss_kib=\([0-9]*\) cpu_us=\([0-9]*\).*/\1 \2 \3/'
}
