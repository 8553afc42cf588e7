"""How the script tests check and report: one list of failures per process.

check(condition, what) records and prints a failure without stopping, so one
run shows every fault; summary() prints the count and gives the exit status
(0 when nothing failed). A script puts tests/support on sys.path and imports
these.
"""

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def summary():
    print(f"{len(failures)} failure(s)")
    return 1 if failures else 0
