#!/usr/bin/env bash
# Installs what is missing, builds the extension and feeds it the shipped
# example requests. Answers go to stdout, the log to stderr.
# Usage: scripts/run-example.sh [extra options for the program]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install.sh >&2
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >&2
cmake --build build >&2
exec build/bin/OrvaneNotificationServiceExtension "$@" < examples/requests.jsonl
