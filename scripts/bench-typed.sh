#!/usr/bin/env bash
# Instructions per request of each kind of typed argument, and of requests
# without typed arguments, counted by callgrind (exact and repeatable on a
# shared machine, unlike times). Each line of bench/typed_arguments.jsonl
# is one case: the program serves it N and 2N times, and the difference
# divided by N is the cost of one request with the start-up and the first
# use of each formatter taken out.
#
# Usage: scripts/bench-typed.sh [PROGRAM [BUNDLE]] [OTHER_PROGRAM]
#   PROGRAM        default build/bin/OrvaneNotificationServiceExtension
#   BUNDLE         default the PROGRAM's bundle beside it
#   OTHER_PROGRAM  a second build (for example of main) measured on the same
#                  lines with the same bundle, for a side-by-side ratio
# Environment: ZVK_BENCH_REQUESTS (N, default 500). Needs valgrind
# (scripts/install.sh installs it).
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-build/bin/OrvaneNotificationServiceExtension}
bundle=${2:-$program.bundle}
other=${3:-}
n=${ZVK_BENCH_REQUESTS:-500}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Instructions of serving `count` copies of line $2 with program $1.
instructions() {
  local binary=$1 line=$2 count=$3
  for ((i = 0; i < count; i++)); do printf '%s\n' "$line"; done > "$work/in"
  valgrind --tool=callgrind --callgrind-out-file="$work/out" "$binary" --bundle "$bundle" \
    --log-target stderr < "$work/in" > /dev/null 2>&1
  sed -n 's/^summary: //p' "$work/out"
}

per_request() {
  local a b
  a=$(instructions "$1" "$2" "$n")
  b=$(instructions "$1" "$2" $((2 * n)))
  echo $(((b - a) / n))
}

printf '%-16s %14s' case "Ir/request"
[ -n "$other" ] && printf ' %14s %8s' "other" "ratio"
printf '\n'
while IFS= read -r line; do
  name=$(sed -n 's/.*"identifier": "\([^"]*\)".*/\1/p' <<<"$line")
  mine=$(per_request "$program" "$line")
  printf '%-16s %14d' "$name" "$mine"
  if [ -n "$other" ]; then
    theirs=$(per_request "$other" "$line")
    printf ' %14d %8s' "$theirs" "$(awk -v a="$mine" -v b="$theirs" 'BEGIN { printf "%.4f", a / b }')"
  fi
  printf '\n'
done < bench/typed_arguments.jsonl
