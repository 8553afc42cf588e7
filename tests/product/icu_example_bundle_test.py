#!/usr/bin/env python3
"""The ICU example bundle (examples/icu/) against the shipped `%` bundle:
every example request, and every key of every shipped table with a few
argument lists, give identical answers from both."""
import json
import pathlib
import subprocess
import sys

ARGUMENT_LISTS = [["Ana", "Bo"], ["Ana", 0], ["Ana", 1], ["Ana", 2], ["ليلى", 5],
                  ["Ana", 11], ["Ana", 1.5], ["Ana", 1250], ["Ana"], []]


def answers(program, bundle, lines):
    run = subprocess.run([program, "--bundle", str(bundle)], input="".join(lines),
                         capture_output=True, text=True, timeout=120, check=True)
    return [json.loads(line) for line in run.stdout.splitlines()]


def main():
    program, shipped, icu, requests = sys.argv[1:5]
    lines = pathlib.Path(requests).read_text(encoding="utf-8").splitlines(keepends=True)
    count = 0
    for table in sorted(pathlib.Path(shipped, "strings").glob("*.json")):
        for key in json.loads(table.read_text(encoding="utf-8")):
            for arguments in ARGUMENT_LISTS:
                count += 1
                lines.append(json.dumps({
                    "identifier": f"{table.stem}/{key}/{count}", "locale": table.stem,
                    "content": {"body": "", "userInfo": {
                        "ZVKUserNotificationFormatStringKey": key,
                        "ZVKUserNotificationFormatStringArgsKey": arguments}}},
                    ensure_ascii=False) + "\n")
    want = answers(program, shipped, lines)
    got = answers(program, icu, lines)
    if len(want) != len(lines) or len(got) != len(lines):
        print(f"expected {len(lines)} answers, got {len(want)} and {len(got)}")
        return 1
    failures = [(w, g) for w, g in zip(want, got) if w != g]
    for w, g in failures[:20]:
        print(f"{w.get('identifier')}:\n  %   {w['content'].get('body')!r}\n  icu {g['content'].get('body')!r}")
    print(f"{len(lines) - len(failures)} of {len(lines)} answers identical")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
