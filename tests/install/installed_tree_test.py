#!/usr/bin/env python3
"""The installed tree holds everything it should, and it works as installed.

- the program, its bundle (Info.json and every shipped string table), the
  units, the manual page, the bash completion, the three libraries, every
  public header (none of kit/internal/), the CMake package and the pkg-config file, each where the
  install's folders say;
- the runtime component alone (in its own prefix) holds the first five and
  nothing of the rest: no header, library or package file;
- the units start the installed program;
- the program, with no bundle beside it, serves a request from the
  installed bundle and tells the build's version;
- the installed headers compile together with nothing but what pkg-config
  gives (so none includes a header that was not installed).

Exits 77 (skipped) without pkg-config.
"""
import argparse
import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from script_checks import check, summary  # noqa: E402

SKIP = 77
PROGRAM = "OrvaneNotificationServiceExtension"


def runtime_files(a):
    """The runtime component's files, relative to the prefix."""
    bundle = f"{a.datadir}/{PROGRAM}/{PROGRAM}.bundle"
    files = [f"{a.bindir}/{PROGRAM}", f"{bundle}/Info.json",
             f"{a.datadir}/{PROGRAM}/schema/notification-user-info.schema.json"]
    files += [f"{bundle}/strings/{os.path.basename(t)}"
              for t in glob.glob(os.path.join(a.source, "examples/strings/*.json"))]
    files += [f"{a.unitdir}/{os.path.basename(u)[:-3]}"
              for u in glob.glob(os.path.join(a.source, "dist/systemd/*.in"))]
    files += [f"{a.mandir}/man1/{PROGRAM}.1", f"{a.datadir}/bash-completion/completions/{PROGRAM}"]
    return files


def development_files(a):
    """The development component's files, relative to the prefix."""
    files = [f"{a.libdir}/lib{name}.a"
              for name in ("ZVKHostServices", "ZVKitNotificationExtension", "ZVKRunner")]
    # Headers keep their paths under the module, host's rooms included.
    files += [f"{a.includedir}/{os.path.relpath(h, a.source)}"
              for h in glob.glob(os.path.join(a.source, "host", "**", "*.h"), recursive=True)]
    # The kit's public headers only: kit/internal/ stays in the source tree.
    files += [f"{a.includedir}/{os.path.relpath(h, a.source)}"
              for h in glob.glob(os.path.join(a.source, "kit", "*.h"))]
    files += [f"{a.includedir}/runner/runner.h", f"{a.includedir}/runner/runner_io.h"]
    files += [f"{a.libdir}/cmake/ZVKit/{name}"
              for name in ("ZVKitConfig.cmake", "ZVKitConfigVersion.cmake", "ZVKitTargets.cmake")]
    files.append(f"{a.libdir}/pkgconfig/zvkit.pc")
    return files


def main():
    parser = argparse.ArgumentParser()
    for option in ("prefix", "runtime-prefix", "source", "mandir", "bindir", "datadir", "libdir", "includedir", "unitdir",
                   "version", "cxx"):
        parser.add_argument("--" + option, required=True)
    a = parser.parse_args()
    if shutil.which("pkg-config") is None:
        print("skipped: needs pkg-config")
        return SKIP

    for path in runtime_files(a) + development_files(a):
        check(os.path.isfile(os.path.join(a.prefix, path)), f"not installed: {path}")
    check(not os.path.exists(os.path.join(a.prefix, a.includedir, "kit", "internal")),
          "the kit's internal headers are installed")
    runtime = sorted(os.path.relpath(os.path.join(folder, name), a.runtime_prefix)
                     for folder, _, names in os.walk(a.runtime_prefix) for name in names)
    check(runtime == sorted(runtime_files(a)),
          f"the runtime component installs {sorted(set(runtime) ^ set(runtime_files(a)))} "
          "more or less than it should")
    program = os.path.join(a.prefix, a.bindir, PROGRAM)
    check(os.access(program, os.X_OK), f"{program} is not executable")

    for unit in glob.glob(os.path.join(a.prefix, a.unitdir, "*.service")):
        with open(unit) as text:
            starts = [line.strip() for line in text if line.startswith("ExecStart=")]
        check(starts == [f"ExecStart={program} $EXTENSION_OPTIONS"], f"{unit} starts {starts}")

    check(not os.path.exists(program + ".bundle"), "a bundle beside the installed program")
    request = {"identifier": "i-1", "locale": "de-DE", "content": {"userInfo": {
        "ZVKUserNotificationFormatStringKey": "NotificationDeliveryArrivingFormat",
        "ZVKUserNotificationFormatStringArgsKey": ["Pizzeria Roma", 12]}}}
    served = subprocess.run([program, "--log-target", "stderr"],
                            input=(json.dumps(request) + "\n").encode(),
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
    check(served.returncode == 0, f"installed program: status {served.returncode}: {served.stderr!r}")
    try:
        body = json.loads(served.stdout).get("content", {}).get("body")
    except ValueError:
        body = served.stdout
    check(body == "Deine Bestellung von Pizzeria Roma kommt in 12 Minuten an",
          f"installed program answered {body!r}")
    version = subprocess.run([program, "--version"], stdout=subprocess.PIPE, timeout=30)
    check(version.stdout == f"{PROGRAM} {a.version}\nbundle {a.version}\n".encode(),
          f"installed program's version: {version.stdout!r}")

    env = dict(os.environ, PKG_CONFIG_PATH=os.path.join(a.prefix, a.libdir, "pkgconfig"))
    cflags = subprocess.run(["pkg-config", "--cflags", "zvkit"], env=env, stdout=subprocess.PIPE,
                            text=True, check=True).stdout.split()
    headers = sorted(os.path.relpath(h, os.path.join(a.prefix, a.includedir))
                     for h in glob.glob(os.path.join(a.prefix, a.includedir, "*", "*.h")))
    with tempfile.TemporaryDirectory() as directory:
        source = os.path.join(directory, "all_headers.cc")
        with open(source, "w") as out:
            out.writelines(f'#include "{h}"\n' for h in headers)
        compiled = subprocess.run([a.cxx, "-std=c++20", "-fsyntax-only", source] + cflags,
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        check(compiled.returncode == 0, "the installed headers do not compile on their own:\n" +
              compiled.stdout)

    return summary()


if __name__ == "__main__":
    sys.exit(main())
