#!/usr/bin/env python3
"""Every README block marked runnable runs as written.

The README marks a shell block that a reader may run from the repository's
root after the set-up with the info string "sh runnable". Each such block
runs in bash (-e -u -o pipefail) from a stand-in for the repository's root:
a folder whose entries link to the source tree's, with `build` linking to
the build under test, so that the blocks use this build and what they
write stays out of the source tree. A block passes when it exits 0.

Usage: runnable_blocks_test.py SOURCE_DIR BUILD_DIR
"""
import os
import re
import subprocess
import sys
import tempfile

# The README has at least this many; fewer means the marker was mistyped.
MIN_BLOCKS = 6


def runnable_blocks(readme):
    text = open(readme, encoding="utf-8").read()
    return [(text.count("\n", 0, m.start()) + 2, m.group(1))
            for m in re.finditer(r"^```sh runnable\n(.*?)^```$", text, re.M | re.S)]


def main():
    source, build = (os.path.abspath(path) for path in sys.argv[1:3])
    blocks = runnable_blocks(os.path.join(source, "README.md"))
    failures = 0
    if len(blocks) < MIN_BLOCKS:
        print(f"FAIL: {len(blocks)} runnable blocks, expected at least {MIN_BLOCKS}")
        failures += 1
    with tempfile.TemporaryDirectory() as root:
        for name in os.listdir(source):
            if name not in ("build", ".git"):
                os.symlink(os.path.join(source, name), os.path.join(root, name))
        os.symlink(build, os.path.join(root, "build"))
        for line, block in blocks:
            result = subprocess.run(["bash", "--norc", "--noprofile", "-euo", "pipefail", "-c", block],
                                    cwd=root, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, timeout=120)
            if result.returncode != 0:
                failures += 1
                print(f"FAIL: README.md line {line}: status {result.returncode}\n{block}"
                      f"stdout:\n{result.stdout.decode(errors='replace')}"
                      f"stderr:\n{result.stderr.decode(errors='replace')}")
    print(f"{len(blocks)} runnable blocks, {failures} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
