#!/usr/bin/env python3
"""The built program as an attacker or an operator would treat it.

One table of cases, each run against the real program in a process of its
own: standard input that cannot be read or is non-blocking, a non-blocking
standard output with a slow reader, stop signals in the middle of a stream,
FIFOs in the bundle, a long line under a tight address-space limit, a
locale tag of 100,000 variants, a table whose text blows a body up, a huge
table, Info.json text with control characters, and a strings folder that
cannot be read. Each case runs under a timeout: that is a guard against a
hang, not a measure of speed (speed is measured by scripts/bench.sh).

Usage: robustness_test.py PROGRAM [--sanitized]
"""
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

PROGRAM = sys.argv[1]
SANITIZED = "--sanitized" in sys.argv[2:]
SHIPPED_BUNDLE = PROGRAM + ".bundle"
GUARD_SECONDS = 30


def request(identifier, key="NotificationNewMessageFormat", arguments=("Ana",), locale=None):
    line = {"identifier": identifier,
            "content": {"userInfo": {"ZVKUserNotificationFormatStringKey": key,
                                     "ZVKUserNotificationFormatStringArgsKey": list(arguments)}}}
    if locale is not None:
        line["locale"] = locale
    return json.dumps(line).encode() + b"\n"


def requests(count):
    return b"".join(request(f"r-{i}") for i in range(count))


def command(bundle=SHIPPED_BUNDLE, options=()):
    return [PROGRAM, "--bundle", bundle, "--locale", "en", *options]


def run(argv, data=b"", **kwargs):
    if "stdin" not in kwargs:
        kwargs["input"] = data
    result = subprocess.run(argv, capture_output=True, timeout=GUARD_SECONDS, **kwargs)
    return result.returncode, result.stdout, result.stderr.decode(errors="replace")


def answers(output):
    assert output == b"" or output.endswith(b"\n"), f"last line cut: {output[-80:]!r}"
    return [json.loads(line) for line in output.splitlines()]


def make_bundle(folder, info=None, tables=None):
    """A bundle in `folder`: Info.json and strings/<tag>.json from bytes, or
    a FIFO where the value is None."""
    os.makedirs(os.path.join(folder, "strings"), exist_ok=True)
    if info is None:
        info = {"ShortVersionString": "1.0.0", "DevelopmentLanguage": "en",
                "PrincipalClass": "OrvaneNotificationServiceExtension.OVNotificationServiceExtension"}
    place(os.path.join(folder, "Info.json"), info)
    for tag, content in (tables or {"en": {"NotificationNewMessageFormat": "New message from %s"}}).items():
        place(os.path.join(folder, "strings", tag + ".json"), content)
    return folder


def place(path, content):
    if content is None:
        os.mkfifo(path)
        return
    if not isinstance(content, bytes):
        content = json.dumps(content).encode()
    with open(path, "wb") as file:
        file.write(content)


# ---- the cases: each raises AssertionError (or times out) on a fault ----

def stdin_is_a_directory(tmp):
    status, out, err = run(command(), stdin=os.open(tmp, os.O_RDONLY))
    assert status == 4, (status, err)
    assert out == b"", out
    assert err.endswith(": cannot read the input (Is a directory); stopping\n"), err


def stdin_is_closed(tmp):
    status, out, err = run(["sh", "-c", 'exec "$@" <&-', "sh", *command()])
    assert status == 4, (status, err)
    assert err.endswith(": cannot read the input (Bad file descriptor); stopping\n"), err


def stdin_is_non_blocking(tmp):
    read_end, write_end = os.pipe()
    os.set_blocking(read_end, False)
    with open(os.path.join(tmp, "err"), "wb") as err:
        process = subprocess.Popen(command(), stdin=read_end, stdout=subprocess.PIPE, stderr=err)
    os.close(read_end)
    for i in range(4):  # the program finds the pipe empty between requests
        os.write(write_end, request(f"r-{i}"))
        time.sleep(0.05)
    os.close(write_end)
    out = process.communicate(timeout=GUARD_SECONDS)[0]
    assert process.returncode == 0, process.returncode
    assert [a["identifier"] for a in answers(out)] == [f"r-{i}" for i in range(4)], out


def slow_reader(read_end, pause=0.001):
    """Reads the whole stream in small pieces, slowly."""
    got = bytearray()
    while True:
        chunk = os.read(read_end, 4096)
        if not chunk:
            return bytes(got)
        got += chunk
        time.sleep(pause)


def stdout_is_non_blocking_with_a_slow_reader(tmp):
    count = 5000
    read_end, write_end = os.pipe()
    os.set_blocking(write_end, False)
    process = subprocess.Popen(command(), stdin=subprocess.PIPE, stdout=write_end,
                               stderr=subprocess.DEVNULL)
    os.close(write_end)
    feeder = threading.Thread(target=lambda: (process.stdin.write(requests(count)),
                                              process.stdin.close()))
    feeder.start()
    out = slow_reader(read_end)
    feeder.join()
    assert process.wait(timeout=GUARD_SECONDS) == 0, process.returncode
    assert [a["identifier"] for a in answers(out)] == [f"r-{i}" for i in range(count)]


def signal_once_ready(process, stop, delay):
    """Sends `stop` `delay` seconds after the program is ready to take it
    (a sanitizer's runtime can make start-up slower than any fixed wait).
    The program blocks the stop signals and reads them from a signalfd, so
    "ready" means the signal is in its blocked set."""
    bit = 1 << (int(stop) - 1)
    deadline = time.monotonic() + GUARD_SECONDS
    while time.monotonic() < deadline and process.poll() is None:
        try:
            with open(f"/proc/{process.pid}/status", encoding="ascii") as status:
                caught = next(int(line.split()[1], 16) for line in status
                              if line.startswith("SigBlk:"))
        except (OSError, StopIteration):
            caught = 0
        if caught & bit:
            break
        time.sleep(0.01)
    time.sleep(delay)
    if process.poll() is None:
        process.send_signal(stop)


def stop_signals_mid_stream_with_a_slow_reader(tmp):
    for stop in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        read_end, write_end = os.pipe()
        err_path = os.path.join(tmp, f"err-{stop.name}")
        with open(err_path, "wb") as err:
            process = subprocess.Popen(command(), stdin=subprocess.PIPE, stdout=write_end,
                                       stderr=err)
        os.close(write_end)

        def feed():
            try:
                for block in range(1000):
                    process.stdin.write(b"".join(request(f"r-{block * 100 + i}") for i in range(100)))
                    process.stdin.flush()
                    time.sleep(0.002)
                process.stdin.close()
            except BrokenPipeError:
                pass

        feeder = threading.Thread(target=feed, daemon=True)
        feeder.start()
        timer = threading.Thread(target=signal_once_ready, args=(process, stop, 0.3), daemon=True)
        timer.start()
        out = slow_reader(read_end, pause=0.0005)
        status = process.wait(timeout=GUARD_SECONDS)
        timer.join()
        with open(err_path, encoding="utf-8", errors="replace") as err:
            log = err.read()
        assert status == 128 + stop, (stop.name, status, log[-300:])
        identifiers = [a["identifier"] for a in answers(out)]
        assert identifiers == [f"r-{i}" for i in range(len(identifiers))], stop.name
        # No request the program started on goes unanswered.
        received = re.findall(r"request identifier: (r-\d+)", log)
        assert received == identifiers, (stop.name, len(received), len(identifiers))
        assert log.endswith(f": stopping on {stop.name} after answering every line read\n"), log[-200:]


def fifo_info_json(tmp):
    bundle = make_bundle(os.path.join(tmp, "b.bundle"), info=None)
    os.remove(os.path.join(bundle, "Info.json"))
    os.mkfifo(os.path.join(bundle, "Info.json"))
    status, out, err = run(command(bundle), request("r-0"))
    assert status == 1, (status, err)
    assert "Info.json: not a regular file" in err, err


def fifo_string_table(tmp):
    bundle = make_bundle(os.path.join(tmp, "b.bundle"), tables={
        "en": {"NotificationNewMessageFormat": "New message from %s"}, "de": None})
    status, out, err = run(command(bundle, ["--locale", "de"]), request("r-0") + request("r-1"))
    assert status == 0, (status, err)
    assert [a["content"].get("body") for a in answers(out)] == ["New message from Ana"] * 2, out
    assert err.count("de.json: not a regular file; treated as empty\n") == 1, err


def long_line_under_an_address_space_limit(tmp):
    if SANITIZED:
        return "skipped: a sanitizer's runtime needs more address space than the limit"
    head = b'{"identifier":"big","content":{"userInfo":{"ZVKUserNotificationFormatStringKey":"NotificationNewMessageFormat","ZVKUserNotificationFormatStringArgsKey":['
    elements = (1024 * 1024 - len(head) - 16) // 2
    line = head + b",".join([b"0"] * elements) + b"]}}}\n"
    status, out, err = run(["prlimit", f"--as={64 * 1024 * 1024}", *command()],
                           line + request("after"))
    assert status == 0, (status, err[-300:])
    got = answers(out)
    assert got[0] == {"error": "out of memory", "line": 1}, got[0]
    assert got[1]["content"]["body"] == "New message from Ana", got[1]


def locale_tag_of_100k_variants(tmp):
    tag = "de-" + "-".join(f"v{i:06d}"[:8] for i in range(100000))
    status, out, err = run(command(), request("tag", locale=tag) + request("after"))
    assert status == 0, (status, err)
    got = answers(out)
    assert got[0] == {"error": '"locale" is not a well-formed language tag', "line": 1,
                      "identifier": "tag"}, got[0]
    assert "content" in got[1], got[1]


def table_that_blows_a_body_up(tmp):
    bundle = make_bundle(os.path.join(tmp, "b.bundle"), tables={
        "en": {"Boom": "%1$s" * 100000, "NotificationNewMessageFormat": "New message from %s"}})
    for options, limit in (((), 65536), (("--max-body-bytes", "1000"), 1000)):
        data = (request("a", "Boom", ["\u00e9" * 100]) + request("b", "Boom", ["x" * 100])
                + request("c"))
        status, out, err = run(command(bundle, options), data)
        assert status == 0, (status, err)
        got = answers(out)
        for answer in got[:2]:
            body = answer["content"]["body"].encode()
            assert limit - 4 < len(body) <= limit, (limit, len(body))
        assert got[2]["content"]["body"] == "New message from Ana"
        assert err.count(f'the text of "Boom" gives a body longer than {limit} bytes; cut there\n') == 1, err


def huge_string_table(tmp):
    bundle = make_bundle(os.path.join(tmp, "b.bundle"))
    with open(os.path.join(bundle, "strings", "en.json"), "r+b") as table:
        table.truncate(100 * 1024 * 1024)  # sparse: refused by its size, never read
    status, out, err = run(command(bundle), request("r-0") + request("r-1"))
    assert status == 0, (status, err)
    assert [a.get("suppressed") for a in answers(out)] == [True, True], out
    assert err.count("en.json: larger than 4194304 bytes; treated as empty\n") == 1, err


def info_json_with_control_characters(tmp):
    bundle = make_bundle(os.path.join(tmp, "b.bundle"), info={
        "ShortVersionString": "1.0\u001b[31m\nforged\u0000", "DevelopmentLanguage": "en",
        "PrincipalClass": "Evil\nprogram: forged line\u001b[2J"})
    status, out, err = run(command(bundle, ["--version"]))
    assert status == 0, (status, err)
    assert out.endswith(b"\nbundle 1.0\\e[31m\\nforged\\x00\n") and out.count(b"\n") == 2, out
    status, out, err = run(command(bundle), request("r-0"))
    assert status == 1, (status, err)
    assert err.count("\n") == 1 and "Evil\\nprogram: forged line\\e[2J" in err, err


def unreadable_strings_folder(tmp):
    bundle = make_bundle(os.path.join(tmp, "b.bundle"))
    strings = os.path.join(bundle, "strings")
    os.chmod(strings, 0)
    argv = command(bundle)
    if os.geteuid() == 0:
        # Root reads any folder: run the program as nobody instead.
        if shutil.which("setpriv") is None:
            return "skipped: root, and no setpriv to drop to another user"
        os.chmod(tmp, 0o755)
        argv = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", *argv]
    status, out, err = run(argv, request("r-0") + request("r-1"))
    assert status == 0, (status, err)
    assert [a.get("suppressed") for a in answers(out)] == [True, True], out
    assert err.count("strings: cannot be read (Permission denied); "
                     "every string table treated as empty\n") == 1, err
    # A file where the folder should be: the same report.
    os.chmod(strings, 0o755)
    shutil.rmtree(strings)
    place(strings, b"{}")
    status, out, err = run(command(bundle), request("r-0") + request("r-1"))
    assert err.count("strings: not a folder; every string table treated as empty\n") == 1, err


CASES = [
    stdin_is_a_directory,
    stdin_is_closed,
    stdin_is_non_blocking,
    stdout_is_non_blocking_with_a_slow_reader,
    stop_signals_mid_stream_with_a_slow_reader,
    fifo_info_json,
    fifo_string_table,
    long_line_under_an_address_space_limit,
    locale_tag_of_100k_variants,
    table_that_blows_a_body_up,
    huge_string_table,
    info_json_with_control_characters,
    unreadable_strings_folder,
]


def main():
    failures = 0
    for case in CASES:
        tmp = tempfile.mkdtemp(prefix="robustness-")
        try:
            note = case(tmp)
            print(f"ok   {case.__name__}" + (f" ({note})" if note else ""))
        except (AssertionError, subprocess.TimeoutExpired, OSError) as problem:
            failures += 1
            print(f"FAIL {case.__name__}: {problem!r}"[:2000])
        finally:
            for root, folders, _ in os.walk(tmp):
                for folder in folders:
                    os.chmod(os.path.join(root, folder), 0o755)
            shutil.rmtree(tmp, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
