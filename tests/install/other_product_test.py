#!/usr/bin/env python3
"""Another product builds its own extension program on the installed kit.

Copies the installed prefix to a new place first, so that the kit is used
as moved there (its CMake package and pkg-config file find their files
from where they lie), with nothing of this source tree or build in reach.
Then builds examples/other-product (its own principal class and bundle):

- with CMake, through find_package(ZVKit), and runs the built program
  (bundle beside it), then installs it into a prefix of its own and runs
  it from there (bundle found under share/);
- by hand, with the compiler and `pkg-config --cflags --libs zvkit`.

Each program answers one request from the product's own string table.
Exits 77 (skipped) without ninja or pkg-config.
"""
import argparse
import glob
import json
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from script_checks import check, summary  # noqa: E402

SKIP = 77
PROGRAM = "ParcelNotificationExtension"
REQUEST = {"identifier": "parcel-1", "locale": "de-DE", "content": {
    "title": "Paket", "userInfo": {
        "ZVKUserNotificationFormatStringKey": "ParcelOutForDeliveryFormat",
        "ZVKUserNotificationFormatStringArgsKey": ["Kiosk Nord", 3]}}}
WANT_BODY = "Dein Paket von Kiosk Nord kommt heute, noch 3 Stopps"


def run(command, **kwargs):
    """Runs a build step; on failure prints its output and raises."""
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                            **kwargs)
    if result.returncode != 0:
        print(" ".join(command) + "\n" + result.stdout)
        raise RuntimeError(f"{command[0]} failed with status {result.returncode}")
    return result.stdout


def check_answers(program, what):
    served = subprocess.run([program, "--log-target", "stderr"],
                            input=(json.dumps(REQUEST) + "\n").encode(),
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
    check(served.returncode == 0, f"{what}: status {served.returncode}: {served.stderr!r}")
    try:
        answer = json.loads(served.stdout)
    except ValueError:
        answer = {}
    check(answer.get("identifier") == "parcel-1", f"{what}: answer {served.stdout!r}")
    check(answer.get("content", {}).get("body") == WANT_BODY,
          f"{what}: body {answer.get('content', {}).get('body')!r}")


def main():
    parser = argparse.ArgumentParser()
    for option in ("prefix", "example", "work", "cxx", "bindir", "libdir"):
        parser.add_argument("--" + option, required=True)
    parser.add_argument("--flags", default="")
    a = parser.parse_args()
    for tool in ("ninja", "pkg-config"):
        if shutil.which(tool) is None:
            print(f"skipped: needs {tool}")
            return SKIP

    shutil.rmtree(a.work, ignore_errors=True)
    kit = os.path.join(a.work, "moved-kit")
    shutil.copytree(a.prefix, kit, symlinks=True)
    for package_file in glob.glob(os.path.join(kit, a.libdir, "cmake", "ZVKit", "*")) + \
            glob.glob(os.path.join(kit, a.libdir, "pkgconfig", "*.pc")):
        with open(package_file, errors="replace") as text:
            check(os.path.abspath(a.prefix) not in text.read(),
                  f"{package_file} names the prefix it was installed in")

    # With CMake: the package, found in the moved prefix only.
    build = os.path.join(a.work, "build")
    run(["cmake", "-S", a.example, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
         f"-DCMAKE_CXX_COMPILER={a.cxx}", f"-DCMAKE_PREFIX_PATH={kit}",
         "-DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF", f"-DCMAKE_CXX_FLAGS={a.flags}",
         f"-DCMAKE_EXE_LINKER_FLAGS={a.flags}"])
    run(["cmake", "--build", build, "-j", "2"])
    check_answers(os.path.join(build, PROGRAM), "built with CMake")
    installed = os.path.join(a.work, "parcel-prefix")
    run(["cmake", "--install", build, "--prefix", installed])
    program = os.path.join(installed, a.bindir, PROGRAM)
    check(not os.path.exists(program + ".bundle"), "a bundle beside the installed program")
    check_answers(program, "installed with CMake")

    # By hand, with pkg-config; the bundle copied beside the program.
    env = dict(os.environ, PKG_CONFIG_PATH=os.path.join(kit, a.libdir, "pkgconfig"))
    flags = run(["pkg-config", "--cflags", "--libs", "zvkit"], env=env).split()
    by_hand = os.path.join(a.work, "pkg-config")
    os.makedirs(by_hand)
    sources = [os.path.join(a.example, name)
               for name in ("main.cc", "parcel_notification_service_extension.cc")]
    run([a.cxx, "-std=c++20", "-O1", "-o", os.path.join(by_hand, PROGRAM)] + a.flags.split() +
        sources + flags)
    shutil.copytree(os.path.join(build, PROGRAM + ".bundle"),
                    os.path.join(by_hand, PROGRAM + ".bundle"))
    check_answers(os.path.join(by_hand, PROGRAM), "built with pkg-config")

    return summary()


if __name__ == "__main__":
    sys.exit(main())
