#!/usr/bin/env python3
"""The idle limit (--idle-timeout) on a connection, and never on a pipe.

The program (the first argument) gets one end of a socketpair as its
standard input and output, as under socket activation. A client that stops
in the middle of a line gets the answers to its complete lines, then the
end of the connection, and the program exits 0 with one record of its own
saying why; bytes that trickle in without a line end do not keep it alive.
A pipe that is quiet for longer than the limit is still served, and so is
a socket when the limit is 0.
"""
import json
import os
import socket
import subprocess
import sys
import tempfile
import time

BUNDLE_REQUEST = {"identifier": "{id}", "locale": "en-US", "content": {"userInfo": {
    "ZVKUserNotificationFormatStringKey": "NotificationNewMessageFormat",
    "ZVKUserNotificationFormatStringArgsKey": ["Ana"]}}}
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def request(identifier):
    return (json.dumps(BUNDLE_REQUEST).replace("{id}", identifier) + "\n").encode()


def start(program, options, stdin):
    error = tempfile.TemporaryFile()
    process = subprocess.Popen([program, "--log-target", "stderr", *options], stdin=stdin,
                               stdout=stdin, stderr=error)
    return process, error


def read_all(connection, timeout):
    """Reads until the peer closes; None when it did not within `timeout`.

    A peer that closes while bytes it never read are waiting (a client that
    kept sending) resets the connection once every answer is read: an end
    like the end of file."""
    connection.settimeout(timeout)
    data = b""
    try:
        while chunk := connection.recv(65536):
            data += chunk
    except socket.timeout:
        return None
    except ConnectionResetError:
        pass
    return data


def identifiers(data):
    return [json.loads(line)["identifier"] for line in data.splitlines()]


def stalled_client_is_cut(program):
    ours, theirs = socket.socketpair()
    process, error = start(program, ["--idle-timeout", "1"], theirs)
    theirs.close()
    started = time.monotonic()
    ours.sendall(request("a") + request("b") + b'{"identifier": "slow", "cont')
    answers = read_all(ours, 10)
    elapsed = time.monotonic() - started
    check(answers is not None, "stalled client: the connection was not ended")
    check(answers is not None and identifiers(answers) == ["a", "b"],
          f"stalled client: answers {answers!r}")
    # Not before the limit; well before a never-ending wait (a loaded
    # machine may be slow to start the program).
    check(0.9 <= elapsed < 8, f"stalled client: ended after {elapsed:.1f} s")
    check(process.wait(timeout=10) == 0, f"stalled client: status {process.returncode}")
    error.seek(0)
    log = error.read().decode()
    records = [line for line in log.splitlines() if " ZVKRunnerCat: " in line]
    check(len(records) == 1 and records[0].split(" ", 2)[1] == "default" and records[0].endswith(
        "Closing the connection: no complete line for 1 seconds; 2 lines answered"),
        f"stalled client: log {log!r}")
    check("slow" not in log, "stalled client: the log shows the partial line")
    ours.close()


def trickling_client_is_cut(program):
    ours, theirs = socket.socketpair()
    process, error = start(program, ["--idle-timeout", "1"], theirs)
    theirs.close()
    started = time.monotonic()
    ours.sendall(request("a"))
    ours.setblocking(False)
    # 20 seconds of bytes at 0.2 s each, unless the limit ends it at 1 s.
    for byte in b'{"identifier": "drip", "content": {"body": "' + b"x" * 100:
        try:
            ours.send(bytes([byte]))
        except OSError:
            break  # the program has closed its end
        time.sleep(0.2)
        if process.poll() is not None:
            break
    ours.setblocking(True)
    answers = read_all(ours, 10)
    elapsed = time.monotonic() - started
    check(answers is not None and identifiers(answers) == ["a"], f"trickle: answers {answers!r}")
    check(elapsed < 10, f"trickle: ended after {elapsed:.1f} s")
    check(process.wait(timeout=10) == 0, f"trickle: status {process.returncode}")
    ours.close()
    error.close()


def quiet_pipe_is_served(program):
    read_end, write_end = os.pipe()
    with tempfile.TemporaryFile() as output:
        process = subprocess.Popen([program, "--idle-timeout", "0.3"], stdin=read_end,
                                   stdout=output, stderr=subprocess.DEVNULL)
        os.close(read_end)
        time.sleep(1.2)
        check(process.poll() is None, "quiet pipe: the program ended")
        os.write(write_end, request("late"))
        os.close(write_end)
        check(process.wait(timeout=10) == 0, f"quiet pipe: status {process.returncode}")
        output.seek(0)
        answers = output.read()
        check(identifiers(answers) == ["late"], f"quiet pipe: answers {answers!r}")


def zero_never_cuts(program):
    ours, theirs = socket.socketpair()
    process, error = start(program, ["--idle-timeout", "0"], theirs)
    theirs.close()
    ours.sendall(b'{"identifier": "half')
    time.sleep(1.2)
    check(process.poll() is None, "limit 0: the program ended")
    ours.sendall(b'", "content": {}}\n')
    ours.shutdown(socket.SHUT_WR)
    answers = read_all(ours, 10)
    check(answers is not None and identifiers(answers) == ["half"], f"limit 0: answers {answers!r}")
    check(process.wait(timeout=10) == 0, f"limit 0: status {process.returncode}")
    ours.close()
    error.close()


def main():
    program = sys.argv[1]
    for case in (stalled_client_is_cut, trickling_client_is_cut, quiet_pipe_is_served,
                 zero_never_cuts):
        case(program)
    print(f"{len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
