"""Runs a test script again in a private mount namespace (unshare), where it
may mount tmpfs over /run without touching the machine's own files."""
import os
import shutil
import subprocess
import sys

SKIP = 77
_INSIDE = "ZVK_TEST_IN_PRIVATE_MOUNTS"


def skip(reason):
    print("skipped:", reason)
    sys.exit(SKIP)


def enter():
    """Returns in the private namespace: the first call runs the calling
    script there and exits with its status (77 when no namespace can be made)."""
    if os.environ.get(_INSIDE) == "1":
        return
    if os.geteuid() != 0:
        skip("needs root for a private mount namespace")
    if shutil.which("unshare") is None:
        skip("needs unshare")
    if subprocess.run(["unshare", "--mount", "true"], stderr=subprocess.DEVNULL).returncode != 0:
        skip("cannot make a private mount namespace here")
    env = dict(os.environ, **{_INSIDE: "1"})
    command = ["unshare", "--mount", "--propagation", "private",
               sys.executable, os.path.abspath(sys.argv[0])] + sys.argv[1:]
    sys.exit(subprocess.run(command, env=env).returncode)


def mount_tmpfs(path):
    subprocess.run(["mount", "-t", "tmpfs", "tmpfs", path], check=True)
