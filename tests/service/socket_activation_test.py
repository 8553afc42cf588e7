#!/usr/bin/env python3
"""The program under socket activation, one instance per connection.

systemd-socket-activate --accept --inetd listens on a Unix socket and starts
the program (the first argument) for each connection, the connection as its
standard input and output, as the socket unit does. Two clients connected
at the same time each get their own answers in order, whether they send a
request at a time or all at once; a client that drops its connection in the
middle of a request leaves the other unharmed, and later clients are still
served.

Exits 77 (skipped) without systemd-socket-activate.
"""
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from script_checks import check, failures, summary  # noqa: E402

SKIP = 77


def request(identifier, locale, restaurant, minutes):
    return json.dumps({
        "identifier": identifier, "locale": locale,
        "content": {"title": restaurant, "body": "Your order is on its way", "userInfo": {
            "ZVKUserNotificationFormatStringKey": "NotificationDeliveryArrivingFormat",
            "ZVKUserNotificationFormatStringArgsKey": [restaurant, minutes]}}}).encode() + b"\n"


def expected_body(locale, restaurant, minutes):
    if locale == "de-DE":
        return f"Deine Bestellung von {restaurant} kommt in {minutes} Minuten an"
    return f"Your order from {restaurant} arrives in {minutes} minutes"


# How long a client waits for the listener or for an answer: generous, since
# each connection starts a fresh instance (ICU and the bundle loaded anew),
# which a loaded machine or a sanitizer build makes slow. Only a hang takes
# this long.
WAIT_SECONDS = 30


def connect(path):
    """A connection to the listener, once it accepts: the socket's file
    exists from bind(), a moment before listen(), and a connection in that
    moment is refused."""
    deadline = time.monotonic() + WAIT_SECONDS
    while True:
        connection = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        connection.settimeout(WAIT_SECONDS)
        try:
            connection.connect(path)
            return connection
        except (ConnectionRefusedError, FileNotFoundError):
            connection.close()
            if time.monotonic() > deadline:
                raise
            time.sleep(0.05)


class Client:
    def __init__(self, path, name, locale):
        self.name = name
        self.locale = locale
        self.sent = []
        self.connection = connect(path)
        self.reader = self.connection.makefile("rb")

    def send(self, count=1):
        data = b""
        for _ in range(count):
            n = len(self.sent) + 1
            self.sent.append((f"{self.name}-{n}", f"Restaurant {self.name}", n))
            data += request(self.sent[-1][0], self.locale, self.sent[-1][1], n)
        self.connection.sendall(data)

    def expect(self, count):
        """Reads `count` answers and checks them against the oldest unanswered requests."""
        for _ in range(count):
            identifier, restaurant, minutes = self.sent.pop(0)
            line = self.reader.readline()
            try:
                answer = json.loads(line)
            except ValueError:
                check(False, f"{self.name}: not an answer line: {line!r}")
                continue
            check(answer.get("identifier") == identifier,
                  f"{self.name}: answer for {answer.get('identifier')!r}, expected {identifier!r}")
            check(answer.get("content", {}).get("body") == expected_body(self.locale, restaurant, minutes),
                  f"{self.name}: body {answer.get('content', {}).get('body')!r}")

    def close(self):
        self.reader.close()
        self.connection.close()


def main():
    program = sys.argv[1]
    activate = shutil.which("systemd-socket-activate")
    if activate is None:
        print("skipped: needs systemd-socket-activate")
        return SKIP
    with tempfile.TemporaryDirectory() as directory:
        path = os.path.join(directory, "extension.sock")
        log_path = os.path.join(directory, "stderr")
        with open(log_path, "wb") as log:
            listener = subprocess.Popen([activate, "--accept", "--inetd", "--listen", path, program,
                                         "--log-level", "info"],
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=log)
        try:
            deadline = time.monotonic() + WAIT_SECONDS
            while not os.path.exists(path):
                if time.monotonic() > deadline or listener.poll() is not None:
                    raise RuntimeError("systemd-socket-activate did not listen")
                time.sleep(0.05)
            serve(path)
            check(listener.poll() is None, "systemd-socket-activate stopped")
        finally:
            listener.terminate()
            listener.wait(timeout=WAIT_SECONDS)
            if failures:
                with open(log_path, "rb") as log:
                    print("standard error of the instances:\n" + log.read().decode(errors="replace"))
    return summary()


def serve(path):
    # Both connected before either sends: two instances at once.
    one = Client(path, "one", "en-US")
    two = Client(path, "two", "de-DE")
    # One sends a request at a time, the other many at once, interleaved.
    for _ in range(3):
        one.send()
        two.send(4)
        one.expect(1)
    two.expect(12)

    # A third client leaves in the middle of a request line...
    dropped = Client(path, "dropped", "en-US")
    dropped.send(2)
    dropped.connection.sendall(request("dropped-3", "en-US", "Half", 3)[:40])
    dropped.connection.shutdown(socket.SHUT_RDWR)
    dropped.close()
    # ...and the other two go on as before.
    one.send(5)
    two.send()
    one.expect(5)
    two.expect(1)
    one.close()
    two.close()

    # A later client is still served.
    three = Client(path, "three", "de-DE")
    three.send(2)
    three.expect(2)
    three.connection.shutdown(socket.SHUT_WR)
    check(three.reader.readline() == b"", "three: more than one answer per request")
    three.close()


if __name__ == "__main__":
    sys.exit(main())
