#!/usr/bin/env python3
"""The journal log sink against a real journal.

Runs Debian's systemd-journald in a private mount namespace, with tmpfs over
/run (where the journal's sockets and its volatile files live) and over
/var/log/journal, so that nothing reaches the machine's own journal. Then
runs journal_log_driver (the first argument) and reads the records back
with journalctl:

- stderr connected to a journal stream and JOURNAL_STREAM naming it: the
  sink is chosen and each record arrives natively, with its fields and
  priority;
- stderr connected to another journal stream than JOURNAL_STREAM names, or
  JOURNAL_STREAM unset: stderr is chosen, and the records are lines;
- the journal stops between two records: the first refused record is
  reported once on stderr, and it and the rest are written there.

Then the program (the second argument) serves one request under each
--log-target: `auto` sends natively only when JOURNAL_STREAM names its
stderr, `journal` always, `stderr` never.

Needs root and unshare; exits 77 (skipped) without them.
"""
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

import private_mounts

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from script_checks import check, summary  # noqa: E402

JOURNAL_DIR = "/run/systemd/journal"
RUNTIME_JOURNAL = "/run/log/journal"

SUBSYSTEM = "com.orvane.notification-service-extension.check"
CATEGORY = "JournalSinkCheck"
# The driver's records: level name, PRIORITY, MESSAGE as the journal keeps it,
# and the same message as a stderr line shows it.
RECORDS = [
    ("debug", "7", b"Debug record one", "Debug record one"),
    ("info", "6", b"Info record 2 of -4", "Info record 2 of -4"),
    ("default", "5", b"Default record: two lines\nsecond, caf\xc3\xa9 \x1b[0m",
     "Default record: two lines\\nsecond, caf\u00e9 \\e[0m"),
    ("error", "3", b"Error record bad byte \xff, 100%", "Error record bad byte \\xff, 100%"),
]



def journald_path():
    for path in ("/lib/systemd/systemd-journald", "/usr/lib/systemd/systemd-journald"):
        if os.access(path, os.X_OK):
            return path
    return None


def start_journald():
    private_mounts.mount_tmpfs("/run")
    os.makedirs(JOURNAL_DIR)
    os.makedirs(RUNTIME_JOURNAL)
    if os.path.isdir("/var/log/journal"):
        private_mounts.mount_tmpfs("/var/log/journal")
    # Its own messages to its stderr, not to the kernel's log.
    env = dict(os.environ, SYSTEMD_LOG_TARGET="console")
    journald = subprocess.Popen([journald_path()], env=env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 10
    while not os.path.exists(JOURNAL_DIR + "/socket"):
        if time.monotonic() > deadline or journald.poll() is not None:
            raise RuntimeError("systemd-journald did not start")
        time.sleep(0.05)
    return journald


def journal_stream(identifier):
    """A stream to the journal as systemd connects a service's stderr, and its
    JOURNAL_STREAM value."""
    stream = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    stream.connect(JOURNAL_DIR + "/stdout")
    # identifier, unit, priority, level prefix, forward to syslog, kmsg, console
    stream.sendall(f"{identifier}\n\n6\n0\n0\n0\n0\n".encode())
    status = os.fstat(stream.fileno())
    return stream, f"{status.st_dev}:{status.st_ino}"


def run_driver(driver, target, identifier, stderr, journal_stream_value=None):
    env = {k: v for k, v in os.environ.items() if k != "JOURNAL_STREAM"}
    if journal_stream_value is not None:
        env["JOURNAL_STREAM"] = journal_stream_value
    return subprocess.run([driver, target, identifier], env=env, stdout=subprocess.PIPE,
                          stderr=stderr, timeout=20)


def read_journal():
    output = subprocess.run(["journalctl", "--directory", RUNTIME_JOURNAL, "--output", "json",
                             "--no-pager"], stdout=subprocess.PIPE, check=True).stdout
    entries = [json.loads(line) for line in output.splitlines() if line.strip()]
    for entry in entries:
        for key, value in entry.items():  # binary fields come as lists of bytes
            entry[key] = bytes(value) if isinstance(value, list) else value.encode()
    return entries


def entries_of(entries, identifier):
    return [e for e in entries if e.get("SYSLOG_IDENTIFIER") == identifier.encode()]


PROGRAM_SUBSYSTEM = b"com.orvane.notification-service-extension"
RECEIVED = "Notification request received. Extension version: "


def run_program(program, target, identifier, stderr, journal_stream_value=None):
    """Serves one request, identified by `identifier`, with --log-target `target`."""
    env = {k: v for k, v in os.environ.items() if k != "JOURNAL_STREAM"}
    if journal_stream_value is not None:
        env["JOURNAL_STREAM"] = journal_stream_value
    request = json.dumps({"identifier": identifier, "content": {"userInfo": {
        "ZVKUserNotificationFormatStringKey": "NotificationDeliveryArrivingFormat",
        "ZVKUserNotificationFormatStringArgsKey": ["Pizzeria Roma", 12]}}}) + "\n"
    return subprocess.run([program, "--log-target", target, "--locale", "en"], env=env,
                          input=request.encode(), stdout=subprocess.PIPE, stderr=stderr, timeout=20)


def check_program(program):
    """The program's --log-target choices, each serving one request; returns
    what to look for in the journal: (request identifier, native or not)."""
    stream, stream_value = journal_stream("program-lines")
    other, _ = journal_stream("program-other")
    cases = [
        # target, stderr, JOURNAL_STREAM, native
        ("auto", stream.fileno(), stream_value, True),
        ("auto", other.fileno(), stream_value, False),
        ("stderr", stream.fileno(), stream_value, False),
        ("journal", subprocess.PIPE, None, True),
    ]
    expected = []
    for n, (target, stderr, value, native) in enumerate(cases):
        identifier = f"{target}-{n}"
        result = run_program(program, target, identifier, stderr, value)
        check(result.returncode == 0, f"program {identifier}: status {result.returncode}")
        check(json.loads(result.stdout).get("identifier") == identifier,
              f"program {identifier}: answer {result.stdout!r}")
        if stderr == subprocess.PIPE:
            check(result.stderr == b"", f"program {identifier}: stderr {result.stderr!r}")
        expected.append((identifier, native))
    stream.close()
    other.close()
    return expected


def check_program_entries(entries, program, expected):
    name = os.path.basename(program).encode()
    for identifier, native in expected:
        text = (RECEIVED + "1.0.0, request identifier: " + identifier).encode()
        natives = [e for e in entries_of(entries, name.decode())
                   if e.get("_TRANSPORT") == b"journal" and e.get("MESSAGE") == text]
        lines = [e for e in entries if e.get("_TRANSPORT") == b"stdout"
                 and e.get("MESSAGE", b"").endswith(b": " + text)]
        check(len(natives) == (1 if native else 0),
              f"program {identifier}: {len(natives)} native records of the request")
        check(len(lines) == (0 if native else 1),
              f"program {identifier}: {len(lines)} stderr lines of the request")
        for entry in natives:
            check(entry.get("PRIORITY") == b"5", f"program {identifier}: PRIORITY {entry.get('PRIORITY')!r}")
            check(entry.get("ZVK_SUBSYSTEM") == PROGRAM_SUBSYSTEM,
                  f"program {identifier}: ZVK_SUBSYSTEM {entry.get('ZVK_SUBSYSTEM')!r}")
    # As journalctl shows them, for the record.
    subprocess.run(["journalctl", "--directory", RUNTIME_JOURNAL, "--output", "verbose",
                    "--no-pager", "SYSLOG_IDENTIFIER=" + name.decode(), "_TRANSPORT=journal"])


def check_runner_records(program):
    """Under --log-target journal, a refused line and a broken string table
    are records of the runner's own, with error priority; nothing goes to
    stderr. Returns what check_runner_entries looks for."""
    installed = os.path.join(os.path.dirname(os.path.dirname(program)), "share",
                             os.path.basename(program), os.path.basename(program) + ".bundle")
    bundle = os.path.join(tempfile.mkdtemp(), "broken.bundle")
    shutil.copytree(installed, bundle)
    with open(os.path.join(bundle, "strings", "fr.json"), "w") as table:
        table.write('{"NotificationNewMessageFormat": ')
    request = json.dumps({"identifier": "refusals", "locale": "fr-FR", "content": {"userInfo": {
        "ZVKUserNotificationFormatStringKey": "NotificationNewMessageFormat",
        "ZVKUserNotificationFormatStringArgsKey": ["Ana"]}}})
    result = subprocess.run([program, "--log-target", "journal", "--bundle", bundle],
                            input=b'{"identifier": "secret-payload", "content": \n' +
                            request.encode() + b"\n",
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=20)
    check(result.returncode == 0, f"refusals: status {result.returncode}")
    check(result.stderr == b"", f"refusals: stderr {result.stderr!r}")
    check(len(result.stdout.splitlines()) == 2, f"refusals: answers {result.stdout!r}")
    return [b"Refused input line 1: not valid JSON",
            (os.path.join(bundle, "strings", "fr.json") + ": ").encode()]


def check_runner_entries(entries, program, expected):
    name = os.path.basename(program)
    records = [e for e in entries_of(entries, name) if e.get("ZVK_CATEGORY") == b"ZVKRunnerCat"]
    refused, table = expected
    check([e.get("MESSAGE") for e in records if e.get("MESSAGE") == refused] == [refused],
          f"runner records: no single {refused!r} in {[e.get('MESSAGE') for e in records]!r}")
    check(len([e for e in records if e.get("MESSAGE", b"").startswith(table)]) == 1,
          f"runner records: no single record of the broken table in "
          f"{[e.get('MESSAGE') for e in records]!r}")
    for entry in records:
        check(entry.get("PRIORITY") == b"3", f"runner record PRIORITY {entry.get('PRIORITY')!r}")
        check(entry.get("ZVK_SUBSYSTEM") == name.encode(),
              f"runner record ZVK_SUBSYSTEM {entry.get('ZVK_SUBSYSTEM')!r}")
        check(b"secret-payload" not in entry.get("MESSAGE", b""), "runner record shows the payload")


def stderr_messages(text):
    """The message part of each stderr line: "<time> <level> <subsystem> <category>: <message>"."""
    return [line.split(": ", 1)[1] for line in text.decode().splitlines()]


def main():
    driver, program = sys.argv[1:3]
    journald = start_journald()
    program_records = check_program(program)
    runner_records = check_runner_records(program)

    # JOURNAL_STREAM names stderr: native records.
    stream_a, stream_a_value = journal_stream("stream-a")
    result = run_driver(driver, "auto", "native-a", stream_a.fileno(), stream_a_value)
    check(result.stdout == b"journal\n", f"auto with a matching JOURNAL_STREAM chose {result.stdout!r}")

    # JOURNAL_STREAM names a journal stream, but stderr is another one.
    stream_b, _ = journal_stream("stream-b")
    result = run_driver(driver, "auto", "native-b", stream_b.fileno(), stream_a_value)
    check(result.stdout == b"stderr\n", f"auto with another stream's JOURNAL_STREAM chose {result.stdout!r}")

    # No JOURNAL_STREAM: lines on stderr.
    result = run_driver(driver, "auto", "native-c", subprocess.PIPE)
    check(result.stdout == b"stderr\n", f"auto without JOURNAL_STREAM chose {result.stdout!r}")
    check(stderr_messages(result.stderr) == [r[3] for r in RECORDS],
          f"stderr lines without JOURNAL_STREAM: {result.stderr!r}")

    stream_a.close()
    stream_b.close()

    # The journal goes away after the second record.
    env = {k: v for k, v in os.environ.items() if k != "JOURNAL_STREAM"}
    paused = subprocess.Popen([driver, "journal", "native-e", "--pause"], env=env,
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    check(paused.stdout.readline() == b"journal\n", "journal target not taken")
    check(paused.stdout.readline() == b"paused\n", "driver did not pause")
    subprocess.run(["journalctl", "--sync"], check=True, stdout=subprocess.DEVNULL)
    journald.send_signal(signal.SIGTERM)
    journald.wait(timeout=10)
    rest, errors = paused.communicate(b"\n", timeout=20)
    check(rest == b"fell back\n", f"driver did not report falling back: {rest!r}")
    messages = stderr_messages(errors)
    check(messages == ["Cannot log to the journal (Connection refused); "
                       "logging to standard error from now on"] + [r[3] for r in RECORDS[2:]],
          f"stderr after the journal went away: {errors!r}")

    entries = read_journal()

    native = entries_of(entries, "native-a")
    check(len(native) == len(RECORDS), f"{len(native)} native records, not {len(RECORDS)}")
    for entry, (level, priority, message, _) in zip(native, RECORDS):
        check(entry.get("MESSAGE") == message, f"{level}: MESSAGE {entry.get('MESSAGE')!r}")
        check(entry.get("PRIORITY") == priority.encode(), f"{level}: PRIORITY {entry.get('PRIORITY')!r}")
        check(entry.get("ZVK_SUBSYSTEM") == SUBSYSTEM.encode(), f"{level}: ZVK_SUBSYSTEM")
        check(entry.get("ZVK_CATEGORY") == CATEGORY.encode(), f"{level}: ZVK_CATEGORY")
        check(entry.get("_TRANSPORT") == b"journal", f"{level}: _TRANSPORT {entry.get('_TRANSPORT')!r}")
        for field in ("CODE_FILE", "CODE_LINE", "CODE_FUNC"):
            check(field not in entry, f"{level}: {field} sent though records carry no location")

    check(entries_of(entries, "native-b") == [], "native records though stderr was another stream")
    lines = [e for e in entries_of(entries, "stream-b") if e.get("_TRANSPORT") == b"stdout"]
    check([e["MESSAGE"].decode().split(": ", 1)[1] for e in lines] == [r[3] for r in RECORDS],
          f"stream-b lines: {[e.get('MESSAGE') for e in lines]!r}")

    before = entries_of(entries, "native-e")
    check([e.get("MESSAGE") for e in before] == [r[2] for r in RECORDS[:2]],
          f"records sent before the journal went away: {[e.get('MESSAGE') for e in before]!r}")

    check_program_entries(entries, program, program_records)
    check_runner_entries(entries, program, runner_records)

    return summary()


if __name__ == "__main__":
    if journald_path() is None or shutil.which("journalctl") is None:
        private_mounts.skip("needs systemd-journald and journalctl")
    private_mounts.enter()
    sys.exit(main())
