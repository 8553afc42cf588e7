#!/usr/bin/env python3
"""Converts string tables of `%` texts into tables of ICU MessageFormat
patterns that render the same bodies, for a bundle whose Info.json says
"TextSyntax": "icu".

    convert-table-to-icu.py SOURCE_STRINGS_DIR DEST_STRINGS_DIR

Every SOURCE/<tag>.json is written to DEST/<tag>.json: `%s` and `%@` become
{0}, {1}, ... in order, `%N$s` and `%N$@` become {N-1}, `%%` a `%`, and a
plural object ({"count": N, "one": ..., "other": ...}) a
{N-1, plural, one {...} other {...}} pattern. An existing DEST/<tag>.json
keeps its order and the keys the source table lacks (messages written for
the ICU tables alone); new keys come after them. Tables of DEST without a
source are left alone.

Apostrophes are quoted only where ICU would otherwise read them as the
start of quoted text: a ' directly before {, }, another ' (or # inside a
plural case) is doubled; every other ' stays single, as translators write
it ("It's", "d'ouvrir"). Literal braces, and # inside a plural case, are
quoted.

A text with a directive that takes an argument and shows nothing (%d,
%ld, %0$s) has no equal pattern: it is named on standard error and the run
ends with status 1, writing nothing.
"""
import json
import pathlib
import sys

LENGTH_MODIFIERS = "hlqLzjt"


def is_conversion(c):
    return c.isascii() and c.isalpha() or c == "@"


class Unconvertible(Exception):
    pass


def printf_pieces(text):
    """The pieces of a `%` text as the program reads it: ("text", str) and
    ("argument", index from 0)."""
    pieces = []
    next_argument = 0
    i = 0
    while i < len(text):
        if text[i] != "%":
            end = text.find("%", i)
            end = len(text) if end < 0 else end
            pieces.append(("text", text[i:end]))
            i = end
            continue
        p = i + 1
        if p < len(text) and text[p] == "%":
            pieces.append(("text", "%"))
            i = p + 1
            continue
        q = p
        while q < len(text) and text[q].isascii() and text[q].isdigit():
            q += 1
        positional = q > p and q < len(text) and text[q] == "$"
        position = int(text[p:q]) if positional else 0
        if positional:
            p = q + 1
        if p >= len(text) or not is_conversion(text[p]):
            pieces.append(("text", "%"))  # a '%' that starts no directive
            i += 1
            continue
        conversion = p
        while conversion < len(text) and text[conversion] in LENGTH_MODIFIERS:
            conversion += 1
        if conversion == len(text) or not is_conversion(text[conversion]):
            conversion = p
        directive = text[i:conversion + 1]
        if positional:
            index = position - 1
        else:
            index = next_argument
            next_argument += 1
        if conversion != p or text[conversion] not in "s@" or index < 0:
            raise Unconvertible(f"{directive} shows nothing, which no ICU pattern says")
        pieces.append(("argument", index))
        i = conversion + 1
    return pieces


def icu_message(pieces, in_plural):
    """The pieces written as an ICU message, quoting only what must be."""
    quotable = "{}#" if in_plural else "{}"
    # A flat stream: one character of literal text, or a placeholder.
    items = []
    for kind, value in pieces:
        if kind == "text":
            items.extend(("char", c) for c in value)
        else:
            items.append(("placeholder", "{%d}" % value))
    out = []
    i = 0
    while i < len(items):
        kind, value = items[i]
        if kind == "placeholder":
            out.append(value)
            i += 1
        elif value in quotable:
            # One quoted run for the syntax characters and the apostrophes
            # among them (doubled inside quotes), so that no closing quote
            # meets another apostrophe.
            j = i
            while j < len(items) and items[j][0] == "char" and (
                    items[j][1] in quotable or items[j][1] == "'"):
                j += 1
            run = "".join(c for _, c in items[i:j])
            out.append("'" + run.replace("'", "''") + "'")
            i = j
        elif value == "'":
            following = items[i + 1] if i + 1 < len(items) else None
            starts_quote = following is not None and (
                following[0] == "placeholder" or following[1] in quotable + "'")
            out.append("''" if starts_quote else "'")
            i += 1
        else:
            out.append(value)
            i += 1
    return "".join(out)


def convert_text(text):
    return icu_message(printf_pieces(text), in_plural=False)


def convert_plural(entry):
    count = entry.get("count")
    if not isinstance(count, int) or isinstance(count, bool) or count < 1:
        raise Unconvertible("a plural entry whose count is not a positive integer")
    cases = []
    for name, text in entry.items():
        if name == "count":
            continue
        if not isinstance(text, str):
            raise Unconvertible(f"the plural form {name!r} is not a text")
        cases.append(f"{name} {{{icu_message(printf_pieces(text), in_plural=True)}}}")
    return f"{{{count - 1}, plural, {' '.join(cases)}}}"


def convert_table(source, kept):
    """The ICU table for the `%` table `source`, with the keys of `kept`
    (an existing ICU table) that `source` lacks; and the faults found."""
    table, faults = {}, []
    for key, value in source.items():
        try:
            if isinstance(value, str):
                table[key] = convert_text(value)
            elif isinstance(value, dict):
                table[key] = convert_plural(value)
            else:
                raise Unconvertible("neither a text nor a plural entry")
        except Unconvertible as fault:
            faults.append(f"{key}: {fault}")
    # An existing table keeps its order; new keys come after its own.
    ordered = {key: table.get(key, value) for key, value in kept.items()}
    ordered.update((key, value) for key, value in table.items() if key not in ordered)
    return ordered, faults


def main(argv):
    if len(argv) != 3:
        print("usage: convert-table-to-icu.py SOURCE_STRINGS_DIR DEST_STRINGS_DIR", file=sys.stderr)
        return 2
    source_dir, dest_dir = pathlib.Path(argv[1]), pathlib.Path(argv[2])
    written, faults = {}, []
    for source in sorted(source_dir.glob("*.json")):
        dest = dest_dir / source.name
        kept = json.loads(dest.read_text(encoding="utf-8")) if dest.exists() else {}
        table, found = convert_table(json.loads(source.read_text(encoding="utf-8")), kept)
        faults += [f"{source}: {fault}" for fault in found]
        written[dest] = table
    if faults:
        print("\n".join(faults), file=sys.stderr)
        return 1
    dest_dir.mkdir(parents=True, exist_ok=True)
    for dest, table in written.items():
        dest.write_text(json.dumps(table, ensure_ascii=False, indent=2) + "\n", encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
