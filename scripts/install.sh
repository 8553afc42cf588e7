#!/usr/bin/env bash
# Installs what building, testing, benchmarking and fuzzing need, from
# Debian's packages. Idempotent: when everything is present it does nothing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libicu-dev libsimdjson-dev libcctz-dev tzdata python3-jsonschema
  libgtest-dev libgmock-dev libbenchmark-dev
  libsystemd-dev systemd strace python3 valgrind
  clang libclang-rt-14-dev
  chromium fonts-noto-core fonts-noto-cjk
)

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
