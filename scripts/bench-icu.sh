#!/usr/bin/env bash
# Instructions per request (callgrind) for the same requests against the
# shipped `%` bundle and the ICU example bundle (examples/icu/), and
# optionally against the `%` bundle with a reference build's program.
# Each figure is (instructions for 2N requests - for N) / N, so start-up and
# table loading cancel out. Needs valgrind (scripts/install.sh installs it).
# Usage: scripts/bench-icu.sh [build-dir] [reference-program]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
reference=${2:-}
program=$build/bin/OrvaneNotificationServiceExtension
shipped=$build/bin/OrvaneNotificationServiceExtension.bundle
copies=40
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for n in $copies $((2 * copies)); do
  for _ in $(seq "$n"); do cat examples/requests.jsonl; done >"$work/requests-$n.jsonl"
done
requests=$(($(wc -l <examples/requests.jsonl) * copies))

instructions() {  # program bundle count
  valgrind --tool=callgrind --callgrind-out-file="$work/out" "$1" --bundle "$2" \
    <"$work/requests-$3.jsonl" >/dev/null 2>"$work/log"
  sed -n 's/^summary: *//p' "$work/out"
}
per_request() {  # program bundle
  local one two
  one=$(instructions "$1" "$2" "$copies")
  two=$(instructions "$1" "$2" $((2 * copies)))
  echo $(((two - one) / requests))
}
printf '%-34s %14s\n' path instructions/request
percent=$(per_request "$program" "$shipped")
printf '%-34s %14s\n' "% bundle" "$percent"
icu=$(per_request "$program" examples/icu)
printf '%-34s %14s\n' "icu bundle" "$icu"
printf '%-34s %14s\n' "icu / %" "$(awk -v a="$icu" -v b="$percent" 'BEGIN { printf "%.3f", a / b }')"
if [ -n "$reference" ]; then
  base=$(per_request "$reference" "$shipped")
  printf '%-34s %14s\n' "% bundle, reference program" "$base"
  printf '%-34s %14s\n' "% / reference" "$(awk -v a="$percent" -v b="$base" 'BEGIN { printf "%.4f", a / b }')"
fi
