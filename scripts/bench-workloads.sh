# shellcheck shell=bash disable=SC2034
# The bench workloads that scripts/bench-floor.sh and scripts/bench-identical.sh
# run; sourced, not run. Each is a stream of request lines and the bundle it
# is served with:
#   shared  the shared workload as is: gen_requests.py from $ZVK_SHARED_BENCH
#           (default /work/shared/bench) with its bundle/
#   mixed   our generator's mix over examples/strings (plural entries,
#           fallbacks, numbers, texts), every 10th line one of
#           bench/typed_arguments.jsonl in turn (every kind of typed
#           argument, the user's time zone); the program's own bundle
#   icu     the same mix served by the ICU text bundle examples/icu, every
#           5th line one of examples/icu/requests.jsonl in turn (plural,
#           selectordinal and select texts)
# The seed is fixed, so every run and every machine gets the same lines.

bench_workloads=(shared mixed icu)
bench_shared=${ZVK_SHARED_BENCH:-/work/shared/bench}

# workload_lines NAME COUNT GENERATOR: writes COUNT lines of workload NAME to
# standard output; GENERATOR is a built zvk_request_generator.
workload_lines() {
  local name=$1 count=$2 generator=$3 every extra
  case "$name" in
    shared)
      python3 "$bench_shared/gen_requests.py" "$count" 7
      return ;;
    mixed) every=10 extra=bench/typed_arguments.jsonl ;;
    icu) every=5 extra=examples/icu/requests.jsonl ;;
    *) echo "unknown workload $name" >&2; return 2 ;;
  esac
  "$generator" --strings examples/strings --count "$count" --seed 7 |
    awk -v every="$every" 'NR == FNR { extra[n++] = $0; next }
                           FNR % every == 0 { print extra[k++ % n]; next }
                           { print }' "$extra" -
}

# workload_bundle NAME PROGRAM: the bundle workload NAME is served with, for
# a program whose own bundle lies beside it.
workload_bundle() {
  case "$1" in
    shared) echo "$bench_shared/bundle" ;;
    mixed) echo "$2.bundle" ;;
    icu) echo examples/icu ;;
  esac
}
