#!/usr/bin/env python3
"""The service unit's system-call filter lets the program do its work.

A call outside SystemCallFilter= fails with EPERM under the unit, which only
shows once the service runs under systemd. So this runs the program under
strace on the example requests with every log level on, and the journal
sink's driver sending to a datagram socket bound where the journal listens
(in a private mount namespace, tmpfs over /run), and checks that every
system call they make is one the unit's filter allows.

Arguments: the configured service unit, the program, journal_log_driver,
the requests file. Exits 77 (skipped) without strace, systemd-analyze, or a
private mount namespace.
"""
import functools
import os
import shutil
import socket
import subprocess
import sys
import tempfile

import private_mounts


@functools.cache
def group_members(name):
    """The calls a filter entry names: a call itself, or a group's calls."""
    if not name.startswith("@"):
        return frozenset([name])
    output = subprocess.run(["systemd-analyze", "syscall-filter", name], stdout=subprocess.PIPE,
                            text=True, check=True).stdout
    calls = set()
    for line in output.splitlines()[1:]:
        entry = line.strip()
        if entry and not entry.startswith("#"):
            calls |= group_members(entry)
    return frozenset(calls)


def allowed_calls(unit):
    """SystemCallFilter= lines in order: an allow list, then lists after '~'
    taken away from it."""
    allowed = set()
    with open(unit) as text:
        for line in text:
            if not line.startswith("SystemCallFilter="):
                continue
            value = line.split("=", 1)[1].strip()
            deny = value.startswith("~")
            for name in value.lstrip("~").split():
                if deny:
                    allowed -= group_members(name)
                else:
                    allowed |= group_members(name)
    return allowed


def traced_calls(command, stdin, directory):
    trace = os.path.join(directory, "trace")
    env = {k: v for k, v in os.environ.items() if k != "JOURNAL_STREAM"}
    subprocess.run(["strace", "--follow-forks", "-qq", "--output", trace] + command, env=env,
                   stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    calls = set()
    with open(trace) as lines:
        for line in lines:
            fields = line.split(None, 1)  # "<pid> <call>(..." or "<pid> <<< ..." lines
            if len(fields) == 2 and "(" in fields[1]:
                calls.add(fields[1].split("(", 1)[0])
    return calls


def main():
    unit, program, driver, requests = sys.argv[1:5]
    allowed = allowed_calls(unit)
    if not allowed:
        print(f"no SystemCallFilter= in {unit}")
        return 1

    private_mounts.mount_tmpfs("/run")
    os.makedirs("/run/systemd/journal")
    journal = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
    journal.bind("/run/systemd/journal/socket")

    failed = False
    with tempfile.TemporaryDirectory() as directory:
        with open(requests, "rb") as stdin:
            used = traced_calls([program, "--log-level", "debug"], stdin, directory)
        used |= traced_calls([driver, "journal", "syscall-check"], subprocess.DEVNULL, directory)
    # strace's own execve of the program is the one the service manager makes.
    used.discard("execve")
    journal.settimeout(0)
    try:
        received = journal.recv(65536)
    except BlockingIOError:
        received = b""
    if b"SYSLOG_IDENTIFIER=syscall-check" not in received:
        print("the driver sent nothing to the journal's socket")
        failed = True
    refused = sorted(used - allowed)
    print(f"{len(used)} different system calls, all in the filter" if not refused else
          f"system calls the unit's filter refuses: {', '.join(refused)}")
    return 1 if failed or refused else 0


if __name__ == "__main__":
    if shutil.which("strace") is None or shutil.which("systemd-analyze") is None:
        private_mounts.skip("needs strace and systemd-analyze")
    private_mounts.enter()
    sys.exit(main())
