#!/usr/bin/env python3
"""scripts/convert-table-to-icu.py: each `%` text becomes the pattern a
translator would write (apostrophes quoted only where ICU needs it), and
the program renders the converted table exactly as the `%` one, for texts
full of apostrophes, braces and `#`.

    convert_table_to_icu_test.py PROGRAM REPO_ROOT
"""
import json
import pathlib
import runpy
import subprocess
import sys
import tempfile

# `%` text (or plural entry) and the pattern it must become.
CASES = [
    ("It's %s", "It's {0}"),
    ("%1$s commented on %2$s's photo", "{0} commented on {1}'s photo"),
    ("d'%s", "d''{0}"),
    ("l'%1$s et l'%2$s", "l''{0} et l''{1}"),
    ("a '' b", "a ''' b"),
    ("ends with '", "ends with '"),
    ("x'", "x'"),
    ("{braces} and %s", "'{'braces'}' and {0}"),
    ("'{' %s", "'''{''' {0}"),
    ("}'s", "'}'''s"),
    ("{'}", "'{''}'"),
    ("100%% of %s", "100% of {0}"),
    ("50% off", "50% off"),
    ("%5s wide", "%5s wide"),
    ("# %s #", "# {0} #"),
    ("%@ and %@", "{0} and {1}"),
    ({"count": 1, "=0": "no '#' for %2$s", "one": "# is %1$s's", "other": "%1$s' items {x}"},
     "{0, plural, =0 {no '''#''' for {1}} one {'#' is {0}'s} other {{0}' items '{'x'}'}}"),
]

ARGUMENT_LISTS = [["Ana", "Bo"], [0, "Bo"], [1, "Bo"], [5, "Bo"]]


def load_converter(root):
    """The converter's functions, by name."""
    return runpy.run_path(str(pathlib.Path(root, "scripts", "convert-table-to-icu.py")))


def bundle(folder, syntax, table):
    info = {"ShortVersionString": "1.0.0",
            "PrincipalClass": "OrvaneNotificationServiceExtension.OVNotificationServiceExtension",
            "DevelopmentLanguage": "en", "TextSyntax": syntax}
    (folder / "strings").mkdir(parents=True)
    (folder / "Info.json").write_text(json.dumps(info), encoding="utf-8")
    (folder / "strings" / "en.json").write_text(json.dumps(table, ensure_ascii=False),
                                                encoding="utf-8")


def bodies(program, folder, keys):
    lines = "".join(json.dumps({
        "identifier": f"{key}/{n}", "locale": "en",
        "content": {"body": "", "userInfo": {
            "ZVKUserNotificationFormatStringKey": key,
            "ZVKUserNotificationFormatStringArgsKey": arguments}}}) + "\n"
        for key in keys for n, arguments in enumerate(ARGUMENT_LISTS))
    run = subprocess.run([program, "--bundle", str(folder)], input=lines,
                         capture_output=True, text=True, timeout=60, check=True)
    return [json.loads(line)["content"].get("body") for line in run.stdout.splitlines()]


def main():
    program, root = sys.argv[1:3]
    convert = load_converter(root)
    failures = 0
    source = {f"Key{n}": text for n, (text, _) in enumerate(CASES)}
    converted, faults = convert["convert_table"](source, {})
    if faults:
        print("unexpected faults:", faults)
        failures += 1
    for n, (text, want) in enumerate(CASES):
        if converted.get(f"Key{n}") != want:
            print(f"{text!r}: got {converted.get(f'Key{n}')!r}, want {want!r}")
            failures += 1

    with tempfile.TemporaryDirectory() as temp:
        printf_bundle, icu_bundle = pathlib.Path(temp, "printf"), pathlib.Path(temp, "icu")
        bundle(printf_bundle, "printf", source)
        bundle(icu_bundle, "icu", converted)
        want = bodies(program, printf_bundle, source)
        got = bodies(program, icu_bundle, source)
        for key, w, g in zip([k for k in source for _ in ARGUMENT_LISTS], want, got):
            if w != g:
                print(f"{key}: % gives {w!r}, ICU {g!r}")
                failures += 1

    # A directive that shows nothing has no equal pattern: named, not written.
    _, faults = convert["convert_table"]({"Count": "%d items", "Fine": "%s"}, {})
    if len(faults) != 1 or not faults[0].startswith("Count: %d"):
        print("expected one fault for %d, got", faults)
        failures += 1
    # Keys of the existing ICU table stay, in its order; new ones follow.
    table, _ = convert["convert_table"]({"A": "a %s", "C": "c"}, {"B": "{0, select, other {b}}",
                                                              "A": "old"})
    if list(table.items()) != [("B", "{0, select, other {b}}"), ("A", "a {0}"), ("C", "c")]:
        print("kept keys:", table)
        failures += 1

    print(f"{failures} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
