#!/usr/bin/env python3
"""The JSON Schema of the user-info localization keys, with a validator as a
sender's backend would use it: every example request's userInfo is valid,
and each wrong argument below is refused.

Usage: user_info_schema_test.py SCHEMA REQUESTS. Exits 77 (skipped) without
the jsonschema module.
"""
import json
import sys

try:
    import jsonschema
except ImportError:
    print("skipped: needs python3-jsonschema")
    sys.exit(77)

ARGS = "ZVKUserNotificationFormatStringArgsKey"

# Arguments a sender might get wrong, each refused.
WRONG = [
    {},
    {"name": "Ann"},
    {"number": 1, "amount": 2},
    {"number": "12"},
    {"number": 1, "style": "roman"},
    {"number": 1, "colour": "red"},
    {"amount": "50,00", "currency": "BRL"},
    {"amount": 50, "currency": "brl"},
    {"amount": 50},
    {"measure": 5},
    {"measure": 5, "unit": "Kilometer"},
    {"measure": 5, "unit": "meter", "width": "wide"},
    {"date": "2026-12-17T14:30:00"},
    {"date": "2026-12-17"},
    {"time": 1766000000},
    {"datetime": "2026-12-17T14:30:00Z", "skeleton": "y'M"},
    {"relative": "yesterday"},
    {"relative": 1e13},
    {"list": "Ann"},
    {"list": [["Ann"]]},
    {"list": ["Ann", {"list": ["Bob"]}]},
    {"list": ["Ann"], "type": "xor"},
    {"list": ["a"] * 65},
]


def main():
    with open(sys.argv[1]) as f:
        schema = json.load(f)
    validator_class = jsonschema.Draft202012Validator
    validator_class.check_schema(schema)
    validator = validator_class(schema)
    failures = []
    typed = 0
    with open(sys.argv[2], encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            info = json.loads(line).get("content", {}).get("userInfo")
            if info is None:
                continue
            typed += sum(isinstance(a, dict) for a in info.get(ARGS, []))
            for error in validator.iter_errors(info):
                failures.append(f"line {number}: {error.message}")
    if typed == 0:
        failures.append("no example request has a typed argument")
    for wrong in WRONG:
        if validator.is_valid({ARGS: ["x", wrong]}):
            failures.append(f"accepted {json.dumps(wrong)}")
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
