#!/usr/bin/env bash
# Whether a program writes the same answers and log lines (timestamps
# stripped) as a reference build: on examples/requests.jsonl, on the ICU
# example bundle's requests, on the typed-argument cases and on LINES lines
# of each bench workload (scripts/bench-workloads.sh: the shared one, our
# generator's mix with typed arguments, the same mix on the ICU bundle).
# Both programs run at the debug log level on standard error, in UTC, so
# that every log line counts. The outputs stream into files that cmp
# compares, so a million lines never sit in memory; a difference prints the
# first differing line of each side and the exit status.
#
# Usage: scripts/bench-identical.sh PROGRAM REFERENCE [LINES]
#   PROGRAM    the build under test
#   REFERENCE  the build it must match (for example main's before a change)
#   LINES      generated lines per workload, default 1000000
# Both programs use PROGRAM's bundle (beside it) where a workload needs ours.
# Environment: ZVK_SHARED_BENCH (default /work/shared/bench: gen_requests.py
# and bundle/); ZVK_REQUEST_GENERATOR (default zvk_request_generator beside
# PROGRAM, else in build-bench/bin); ZVK_IDENTICAL_DIR (where the inputs and
# outputs go, default a temporary folder removed at the end).
# Exit status: 0 all identical, 1 some difference, 2 bad usage.
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 PROGRAM REFERENCE [LINES]" >&2
  exit 2
fi
program=$(realpath "$1")
reference=$(realpath "$2")
lines=${3:-1000000}
generator=$(realpath "${ZVK_REQUEST_GENERATOR:-$(dirname "$program")/zvk_request_generator}")
[ -n "${ZVK_IDENTICAL_DIR:-}" ] && ZVK_IDENTICAL_DIR=$(realpath -m "$ZVK_IDENTICAL_DIR")
cd "$(dirname "$0")/.."
[ -x "$generator" ] || generator=$PWD/build-bench/bin/zvk_request_generator
if [ -n "${ZVK_IDENTICAL_DIR:-}" ]; then
  work=$ZVK_IDENTICAL_DIR
  mkdir -p "$work"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi

# Runs PROGRAM and REFERENCE on one input with the same options; prints one
# verdict line for the answers and one for the log.
status=0
compare() {
  local name=$1 input=$2
  shift 2
  local who
  for who in program reference; do
    local binary=$program
    [ "$who" = reference ] && binary=$reference
    # The exit status is part of the comparison, so a failing run must not
    # end the script.
    set +e
    TZ=UTC "$binary" --log-level debug --log-target stderr "$@" < "$input" \
      > "$work/$name.$who.out" 2> "$work/$name.$who.err"
    echo $? > "$work/$name.$who.status"
    set -e
    sed -E 's/^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:.]+Z //' "$work/$name.$who.err" \
      > "$work/$name.$who.log"
    rm "$work/$name.$who.err"
  done
  local count
  count=$(wc -l < "$input")
  verdict "$name" answers "$work/$name.program.out" "$work/$name.reference.out" "$count"
  verdict "$name" log "$work/$name.program.log" "$work/$name.reference.log" "$count"
  if ! cmp -s "$work/$name.program.status" "$work/$name.reference.status"; then
    echo "$name: exit status $(cat "$work/$name.program.status") against" \
      "$(cat "$work/$name.reference.status")"
    status=1
  fi
}

verdict() {
  local name=$1 what=$2 ours=$3 theirs=$4 count=$5
  if cmp -s "$ours" "$theirs"; then
    printf '%-22s %-8s identical (%d lines for %d requests)\n' "$name" "$what" \
      "$(wc -l < "$ours")" "$count"
  else
    printf '%-22s %-8s DIFFER: %s\n' "$name" "$what" "$(cmp "$ours" "$theirs" 2>&1 | head -n 1 || true)"
    local line
    line=$(cmp "$ours" "$theirs" 2>&1 | sed -n 's/.* line \([0-9]*\).*/\1/p' | head -n 1 || true)
    if [ -n "$line" ]; then
      echo "  program:   $(sed -n "${line}p" "$ours" | cut -c 1-300)"
      echo "  reference: $(sed -n "${line}p" "$theirs" | cut -c 1-300)"
    fi
    status=1
  fi
}

source scripts/bench-workloads.sh
compare examples examples/requests.jsonl --bundle "$program.bundle"
compare icu-examples examples/icu/requests.jsonl --bundle examples/icu
compare typed bench/typed_arguments.jsonl --bundle "$program.bundle"
for name in "${bench_workloads[@]}"; do
  workload_lines "$name" "$lines" "$generator" > "$work/$name.jsonl"
  compare "$name-$lines" "$work/$name.jsonl" --bundle "$(workload_bundle "$name" "$program")"
  # A million lines' files take gigabytes: a temporary folder keeps one
  # workload's at a time.
  [ -n "${ZVK_IDENTICAL_DIR:-}" ] || rm -f "$work/$name"[.-]*
done
exit "$status"
