#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer over the whole project, every library
# instrumented for coverage) and runs each for a bounded time, all at once,
# starting from its seed corpus in fuzz/corpus/<target>/. Fails on any crash,
# sanitizer report, leak or hang (an input taking longer than the per-input
# timeout); prints a summary with the executions and the coverage (edges,
# libFuzzer's "cov:") per target. A failing input is kept in
# <build>/artifacts/.
# Usage: scripts/fuzz.sh [seconds-per-target] [target...]   (default: 60, every target)
# Environment: ZVK_FUZZ_WORKERS=N runs each target in N worker processes
# (libFuzzer's -fork=N; default 1, in process); ZVK_FUZZ_BUILD=DIR builds
# in DIR (default build-fuzz), so that a long run keeps its own binaries.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
build=${ZVK_FUZZ_BUILD:-build-fuzz}
workers=${ZVK_FUZZ_WORKERS:-1}
targets=(request_line_fuzzer json_index_fuzzer runner_io_fuzzer notification_format_fuzzer string_table_fuzzer
  log_message_fuzzer icu_text_fuzzer typed_argument_fuzzer bundle_tools_fuzzer)
[ "$#" -gt 0 ] && targets=("$@")

bash scripts/install.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DZVK_SANITIZE=address,undefined -DZVK_BUILD_FUZZ=ON -DZVK_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target "${targets[@]}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:${ASAN_OPTIONS:-}
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}
mkdir -p "$build/artifacts" "$build/fuzz-logs"
pids=()
for target in "${targets[@]}"; do
  # New inputs go to a work corpus in the build dir; the repo's seeds stay as they are.
  work="$build/fuzz-corpus/$target"
  mkdir -p "$work"
  extra=()
  case "$target" in
    request_line_fuzzer | json_index_fuzzer) extra=(-dict=fuzz/request_line.dict) ;;
  esac
  [ "$workers" -gt 1 ] && extra+=(-fork="$workers")
  "$build/bin/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -detect_leaks=1 -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" \
    "${extra[@]}" "$work" "fuzz/corpus/$target" >"$build/fuzz-logs/$target.log" 2>&1 &
  pids+=($!)
done

failed=0
printf '%-28s %-8s %12s %10s %8s\n' target result executions exec/s edges
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  log="$build/fuzz-logs/$target.log"
  status=0
  wait "${pids[$i]}" || status=$?
  # In process, the final stats give the executions; with workers, the last
  # progress line ("#N: cov: ... time: Ts ...") does.
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  if [ -z "$runs" ]; then
    runs=$(sed -n 's/^#\([0-9]*\): cov:.*/\1/p' "$log" | tail -1)
    time=$(sed -n 's/^#[0-9]*: cov:.* time: \([0-9]*\)s.*/\1/p' "$log" | tail -1)
    [ -n "$runs" ] && [ -n "$time" ] && [ "$time" -gt 0 ] && rate=$((runs / time))
  fi
  edges=$(sed -n 's/.* cov: \([0-9]*\) .*/\1/p' "$log" | tail -1)
  result=ok
  if [ "$status" -ne 0 ]; then
    result=FAILED
    failed=1
  fi
  printf '%-28s %-8s %12s %10s %8s\n' "$target" "$result" "${runs:-?}" "${rate:-?}" "${edges:-?}"
done
if [ "$failed" -ne 0 ]; then
  for target in "${targets[@]}"; do
    log="$build/fuzz-logs/$target.log"
    if grep -qE 'ERROR: (libFuzzer|AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer)|SUMMARY: |runtime error:' "$log"; then
      echo "---- $target ($log)"
      grep -E -A40 'ERROR: |runtime error:' "$log" | head -60
    fi
  done
  ls "$build/artifacts"
  echo "fuzzing found a problem" >&2
  exit 1
fi
echo "no crash, leak or hang in ${seconds}s per target"
