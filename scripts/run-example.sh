#!/usr/bin/env bash
# Installs what building and running the program needs (the run profile of
# scripts/install.sh), builds the program alone and feeds it the shipped
# example requests. Prints each request beside the body it got; the full
# answers, the log and the build's output stay in build/example/.
# Usage: scripts/run-example.sh [extra options for the program]
set -euo pipefail
cd "$(dirname "$0")/.."
out=build/example
program=build/bin/OrvaneNotificationServiceExtension
requests=examples/requests.jsonl

echo "== Setting up (the packages the program needs, then its build)"
bash scripts/install.sh run
# A build folder that the test script made keeps its tests; a new one
# builds without them, so that GoogleTest is not needed.
tests=OFF
if grep -qs '^ZVK_BUILD_TESTS:BOOL=ON' build/CMakeCache.txt; then tests=ON; fi
mkdir -p "$out"
if ! { cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DZVK_BUILD_TESTS=$tests &&
       cmake --build build --target OrvaneNotificationServiceExtension; } >"$out/build.log" 2>&1; then
  cat "$out/build.log" >&2
  echo "the build failed; its output is above and in $out/build.log" >&2
  exit 1
fi
echo "built $program (the build's output: $out/build.log)"

status=0
"$program" "$@" <"$requests" >"$out/answers.jsonl" 2>"$out/log.txt" || status=$?

echo
echo "== Requests and the body each got (from $requests)"
# The first JSON text of a member on each line; enough for these files,
# whose texts hold no escaped quote before the members read here.
field() { sed -E "s/.*\"$1\": ?\"(([^\"\\\\]|\\\\.)*)\".*/\\1/;t;s/.*/-/"; }
paste <(field identifier <"$requests") <(field locale <"$requests") \
      <(sed -E 's/.*"body":"(([^"\\]|\\.)*)".*/\1/;t;s/.*"suppressed":true.*/(suppressed: no key the tables know)/;t;s/.*"error":"(([^"\\]|\\.)*)".*/(error: \1)/' \
          "$out/answers.jsonl") |
  awk -F '\t' 'BEGIN { printf "%-8s %-7s %s\n", "request", "locale", "body" }
               { printf "%-8s %-7s %s\n", $1, $2, $3 }'

echo
echo "== The log ($(wc -l <"$out/log.txt") lines in $out/log.txt; the first ones, without time and subsystem)"
head -n 4 "$out/log.txt" | cut -d ' ' -f 2,4-

echo
echo "== Files"
echo "$out/answers.jsonl  the program's answers, one JSON line per request"
echo "$out/log.txt        its log (standard error)"
echo "$out/build.log      the build's output"
echo "exit status: $status"
exit "$status"
