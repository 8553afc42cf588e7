#!/usr/bin/env bash
# Installs from Debian's packages what one job needs. Idempotent: when
# everything is present it does nothing.
# Usage: scripts/install.sh [run|test]
#   run   building and running the program: a compiler, CMake, Ninja and
#         the three libraries it links (ICU, simdjson, libsystemd)
#   test  everything (the default): the run profile, then what the tests,
#         the service tests, the benchmarks, the fuzzers, the browser test
#         of the preview page and the manual page test use
# `scripts/install.sh --list PROFILE` prints the profile's packages, one a
# line, and installs nothing.
set -euo pipefail

run_packages=(
  build-essential cmake ninja-build pkg-config
  libicu-dev libsimdjson-dev libsystemd-dev libcctz-dev tzdata
)
test_packages=(
  "${run_packages[@]}"
  libgtest-dev libgmock-dev libbenchmark-dev
  systemd strace python3 python3-jsonschema valgrind man-db groff-base
  clang libclang-rt-14-dev
  chromium fonts-noto-core fonts-noto-cjk
)

list_only=false
if [ "${1:-}" = "--list" ]; then
  list_only=true
  shift
fi
profile=${1:-test}
case "$profile" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${test_packages[@]}") ;;
  *)
    echo "usage: scripts/install.sh [--list] [run|test]" >&2
    exit 2
    ;;
esac

if $list_only; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
