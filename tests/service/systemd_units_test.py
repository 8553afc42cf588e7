#!/usr/bin/env python3
"""The systemd units: `systemd-analyze verify` finds nothing to say about
them, and `systemd-analyze security --offline=yes` rates the service's
exposure at most 1.5 ("OK" or better).

The first argument is a folder with the units configured to start a program
that exists (verify checks that ExecStart names an executable); the second
is the folder of manual pages installed with them (verify runs man on each
Documentation= page, so the units' page must be there). Exits 77 (skipped)
without systemd-analyze.
"""
import glob
import os
import re
import shutil
import subprocess
import sys

SKIP = 77
MAX_EXPOSURE = 1.5


def main():
    units, manuals = sys.argv[1:3]
    analyze = shutil.which("systemd-analyze")
    if analyze is None:
        print("skipped: needs systemd-analyze")
        return SKIP
    sockets = glob.glob(os.path.join(units, "*.socket"))
    services = glob.glob(os.path.join(units, "*@.service"))
    if len(sockets) != 1 or len(services) != 1:
        print(f"expected one socket and one template service in {units}")
        return 1
    failed = False

    verify = subprocess.run([analyze, "verify"] + sockets + services,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                            env=dict(os.environ, MANPATH=manuals))
    if verify.returncode != 0 or verify.stdout.strip():
        print("systemd-analyze verify:\n" + verify.stdout)
        failed = True

    security = subprocess.run([analyze, "security", "--offline=yes", "--no-pager"] + services,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    print(security.stdout)
    match = re.search(r"Overall exposure level for \S+: (\d+\.\d+) ", security.stdout)
    if match is None:
        print("no overall exposure level in the output")
        failed = True
    elif float(match.group(1)) > MAX_EXPOSURE:
        print(f"exposure {match.group(1)} is above {MAX_EXPOSURE}")
        failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
