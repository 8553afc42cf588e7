#!/usr/bin/env python3
"""The preview's HTML page in a real browser.

Renders one example payload (with a title full of markup characters) as the
page, has headless Chromium load it from a file and dump the DOM it built,
and checks every card: its body is the one the preview's JSON gives for its
locale, its dir is "auto", and the title arrived as text, not as markup. A
screenshot of the page is kept in the build folder (preview.png).

A second page sets two bundle versions side by side (examples/bundles/
old.bundle and the shipped one) in languages with and without a table and
in the pseudo-locales; a measuring script added to a copy of it records
where Chromium laid out each card and its text, and the test checks that
right-to-left cards are right-aligned as a whole (title, body and key
label), left-to-right ones left-aligned, that one locale's cards stand in
one row, that untranslated cards are marked with the supplying language
in `lang`, pseudo-locale cards marked, and changed bodies marked
(preview-versions.png).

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


# Added to a copy of the page: writes where each card and the text of its
# title, body and key label were laid out into data attributes, which
# --dump-dom then shows.
MEASURE = """<script>
for (const card of document.querySelectorAll("article.card")) {
  const box = card.getBoundingClientRect();
  card.dataset.top = Math.round(box.top);
  card.dataset.left = Math.round(box.left);
  for (const part of card.querySelectorAll(".title, .body, .key")) {
    const range = document.createRange();
    range.selectNodeContents(part);
    const text = range.getBoundingClientRect(), area = part.getBoundingClientRect();
    part.dataset.gapLeft = Math.round(text.left - area.left);
    part.dataset.gapRight = Math.round(area.right - text.right);
  }
}
</script>"""

STREAK = {"ZVKUserNotificationFormatStringKey": "NotificationStreakFormat",
          "ZVKUserNotificationFormatStringArgsKey": [7],
          "ZVKUserNotificationFallbackFormatStringKeysKey": ["NotificationNewMessageFormat"],
          "ZVKUserNotificationFallbackFormatStringArgsKey": [["ليلى"]]}


class Laid(html.parser.HTMLParser):
    """Each card's attributes and its parts' measured gaps."""

    def __init__(self):
        super().__init__()
        self.cards = []

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        classes = (attrs.get("class") or "").split()
        if tag == "article" and "card" in classes:
            self.cards.append({**attrs, "classes": classes, "parts": {}})
        elif self.cards and {"title", "body", "key"} & set(classes):
            name = ({"title", "body", "key"} & set(classes)).pop()
            self.cards[-1]["parts"][name] = (int(attrs.get("data-gap-left", -1)),
                                             int(attrs.get("data-gap-right", -1)))


def check_versions(program, bundle, requests, build, failures):
    old = Path(requests).parent / "bundles" / "old.bundle"
    locales = ["en", "ar", "ru", "en-XA", "ar-XB"]
    arguments = [program, "--bundle", str(old), "--bundle", bundle, "--format", "html"]
    for locale in locales:
        arguments += ["--locale", locale]
    page = subprocess.run(arguments + ["preview"], input=json.dumps({"identifier": "v", "content": {"title": "Streak", "userInfo": STREAK}},
                                           ensure_ascii=False),
                          capture_output=True, text=True, check=True).stdout
    measured = Path(build) / "preview-versions-measured.html"
    measured.write_text(page.replace("</body>", MEASURE + "</body>"), encoding="utf-8")
    shown = Path(build) / "preview-versions.html"
    shown.write_text(page, encoding="utf-8")
    with tempfile.TemporaryDirectory() as user_data:
        dom = chromium(user_data, "--dump-dom", "--window-size=1280,1400", measured.as_uri()).stdout
    with tempfile.TemporaryDirectory() as user_data:
        chromium(user_data, f"--screenshot={Path(build) / 'preview-versions.png'}",
                 "--window-size=1280,1600", "--hide-scrollbars", shown.as_uri())
    laid = Laid()
    laid.feed(dom)
    cards = {(c["data-locale"], c["data-version"]): c for c in laid.cards}
    if len(cards) != 2 * len(locales):
        failures.append(f"versions page: {len(cards)} cards, not {2 * len(locales)}")
        return
    for locale in locales:
        old_card, new_card = cards[(locale, "0.9.0")], cards[(locale, "1.0.0")]
        if old_card["data-top"] != new_card["data-top"] or \
                int(old_card["data-left"]) >= int(new_card["data-left"]):
            failures.append(f"{locale}: the versions do not stand side by side")
        for card in (old_card, new_card):
            where = f"{locale} {card['data-version']}"
            rtl = card.get("dir") == "rtl"
            # A card takes the direction of the text it shows: ar has no
            # table in either version, so its cards show English.
            if rtl != (locale == "ar-XB"):
                failures.append(f"{where}: dir {card.get('dir')!r}")
            if set(card["parts"]) != {"title", "body", "key"}:
                failures.append(f"{where}: parts {sorted(card['parts'])}")
            for name, (left, right) in card["parts"].items():
                if min(left, right) < 0:
                    failures.append(f"{where}: the {name} was not measured")
                elif (right if rtl else left) > 1:
                    failures.append(f"{where}: the {name} is not {'right' if rtl else 'left'}"
                                    f"-aligned (gaps {left}, {right})")
            pseudo = locale.endswith(("-XA", "-XB"))
            if ("pseudo" in card["classes"]) != pseudo:
                failures.append(f"{where}: pseudo mark is {not pseudo}")
    # Neither version has a ru or ar table: those cards show English,
    # marked, in lang="en"; the pseudo-locales' are not untranslated.
    for (locale, version), card in cards.items():
        want = locale in ("ru", "ar")
        if ("untranslated" in card["classes"]) != want:
            failures.append(f"{locale} {version}: untranslated mark is {not want}")
        if want and (card.get("lang") != "en" or card.get("data-table") != "strings/en.json"):
            failures.append(f"{locale} {version}: lang {card.get('lang')!r}, "
                            f"table {card.get('data-table')!r}")
    for locale in locales:
        if "changed" not in cards[(locale, "1.0.0")]["classes"] or \
                "changed" in cards[(locale, "0.9.0")]["classes"]:
            failures.append(f"{locale}: the changed body is not marked on 1.0.0 alone")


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
    check_versions(program, bundle, requests, build, failures)
    for failure in failures:
        print(failure)
    print(f"{len(cards.cards)} cards checked; screenshot {screenshot}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
