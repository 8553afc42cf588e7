#!/usr/bin/env bash
# Prints how much an install profile (scripts/install.sh) puts on a fresh
# Debian machine, summed from Debian's Installed-Size fields.
#
# A fresh machine is taken to hold the packages of priority "required" (and
# the essential ones) and what they depend on: this machine's installed
# packages of that kind make a stand-in dpkg status, and apt-get simulates
# the profile's install against it, without recommendations, as the install
# script installs. Needs apt's package lists (apt-get update) and python3;
# installs nothing.
# Usage: scripts/profile-size.sh [run|test]...   (default: run test)
set -euo pipefail
cd "$(dirname "$0")/.."
[ "$#" -eq 0 ] && set -- run test

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - /var/lib/dpkg/status "$work/status" <<'EOF'
import sys
packages = {}
for paragraph in open(sys.argv[1], encoding="utf-8").read().split("\n\n"):
    fields, last = {}, None
    for line in paragraph.splitlines():
        if line.startswith((" ", "\t")) and last:
            fields[last] += line
        elif ":" in line:
            last, value = line.split(":", 1)
            fields[last] = value.strip()
    if fields.get("Status") == "install ok installed":
        packages[fields["Package"]] = (fields, paragraph)
base = {name for name, (fields, _) in packages.items()
        if fields.get("Priority") == "required" or fields.get("Essential") == "yes"}
todo = list(base)
while todo:
    fields = packages[todo.pop()][0]
    for relation in ",".join((fields.get("Depends", ""), fields.get("Pre-Depends", ""))).split(","):
        for choice in relation.split("|"):
            name = choice.strip().split(" ")[0].split(":")[0]
            if name in packages:
                if name not in base:
                    base.add(name)
                    todo.append(name)
                break
with open(sys.argv[2], "w", encoding="utf-8") as out:
    out.write("\n\n".join(packages[name][1] for name in sorted(base)) + "\n\n")
EOF

for profile in "$@"; do
  mapfile -t named < <(bash scripts/install.sh --list "$profile")
  mapfile -t installed < <(apt-get -s -o Dir::State::status="$work/status" install \
      --no-install-recommends "${named[@]}" | awk '/^Inst /{ print $2 }')
  apt-cache show --no-all-versions "${installed[@]}" | awk -v profile="$profile" '
    /^Installed-Size:/ { kib += $2; count++ }
    END { printf "%-5s %4d packages, %7.1f MiB installed\n", profile, count, kib / 1024 }'
done
