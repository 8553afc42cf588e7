#!/usr/bin/env python3
"""The preview's HTML page in a real browser.

Renders one example payload (with a title full of markup characters) as the
page, has headless Chromium load it from a file and dump the DOM it built,
and checks every card: its body is the one the preview's JSON gives for its
locale, its dir is "auto", and the title arrived as text, not as markup. A
screenshot of the page is kept in the build folder (preview.png).

Usage: preview_page_browser_test.py PROGRAM BUNDLE REQUESTS BUILD_DIR
Exits 77 (skipped) when Chromium is not installed.
"""
import html.parser
import json
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

SKIP = 77
TITLE = "<img src=x onerror=alert(1)> \"Laila\" & 'Co'"


class Cards(html.parser.HTMLParser):
    """Collects each card's locale, classes, title, body and the body's dir."""

    def __init__(self):
        super().__init__()
        self.cards = []
        self.images = 0
        self._field = None

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        classes = (attrs.get("class") or "").split()
        if tag == "img":
            self.images += 1
        if tag == "article" and "card" in classes:
            self.cards.append({"locale": attrs.get("data-locale"),
                               "suppressed": "suppressed" in classes,
                               "title": "", "body": None, "dir": None})
        elif self.cards and tag == "h3" and "title" in classes:
            self._field = "title"
        elif self.cards and tag == "p" and "body" in classes:
            self.cards[-1]["body"] = ""
            self.cards[-1]["dir"] = attrs.get("dir")
            self._field = "body"

    def handle_endtag(self, tag):
        if tag in ("h3", "p"):
            self._field = None

    def handle_data(self, data):
        if self._field:
            self.cards[-1][self._field] += data


def chromium(user_data, *arguments):
    return subprocess.run(
        ["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
         "--no-first-run", "--disable-background-networking", "--disable-component-update",
         "--disable-sync", f"--user-data-dir={user_data}", *arguments],
        capture_output=True, text=True, timeout=120, check=True)


def main():
    program, bundle, requests, build = sys.argv[1:5]
    if shutil.which("chromium") is None:
        print("chromium is not installed")
        return SKIP
    # r-3: an Arabic name and a number, in every example language.
    request = next(json.loads(line) for line in Path(requests).read_text().splitlines()
                   if json.loads(line)["identifier"] == "r-3")
    request["content"]["title"] = TITLE
    payload = json.dumps(request, ensure_ascii=False)

    def preview(fmt):
        return subprocess.run([program, "--bundle", bundle, "--format", fmt, "preview"],
                              input=payload, capture_output=True, text=True, check=True).stdout

    expected = {}
    for line in preview("json").splitlines():
        outcome = json.loads(line)
        expected[outcome["locale"]] = outcome
    page = Path(build) / "preview.html"
    page.write_text(preview("html"), encoding="utf-8")

    with tempfile.TemporaryDirectory() as user_data:
        dom = chromium(user_data, "--dump-dom", page.as_uri()).stdout
    with tempfile.TemporaryDirectory() as user_data:
        screenshot = Path(build) / "preview.png"
        chromium(user_data, f"--screenshot={screenshot}", "--window-size=1280,1400",
                 "--hide-scrollbars", page.as_uri())

    cards = Cards()
    cards.feed(dom)
    failures = []
    if sorted(c["locale"] for c in cards.cards) != sorted(expected):
        failures.append(f"cards for {[c['locale'] for c in cards.cards]}, not {list(expected)}")
    for card in cards.cards:
        want = expected.get(card["locale"], {})
        if card["suppressed"] != bool(want.get("suppressed")):
            failures.append(f"{card['locale']}: suppressed is {card['suppressed']}")
        if not card["suppressed"]:
            if card["body"] != want.get("body"):
                failures.append(f"{card['locale']}: body {card['body']!r}, not {want.get('body')!r}")
            if card["dir"] != "auto":
                failures.append(f"{card['locale']}: dir {card['dir']!r}, not 'auto'")
        if card["title"] != TITLE:
            failures.append(f"{card['locale']}: title {card['title']!r}")
    if cards.images:
        failures.append("the title became markup: the page has an <img>")
    if not screenshot.is_file() or screenshot.read_bytes()[:8] != b"\x89PNG\r\n\x1a\n":
        failures.append(f"no screenshot at {screenshot}")
    for failure in failures:
        print(failure)
    print(f"{len(cards.cards)} cards checked; screenshot {screenshot}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
