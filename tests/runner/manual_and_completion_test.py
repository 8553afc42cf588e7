#!/usr/bin/env python3
"""The installed manual page and bash completion follow the program's tables.

- `man -l` renders the page without a warning, and it names every command
  and every option that `--help` lists;
- bash, with the completion script sourced, completes a command word, an
  option, an option's value, the command after `help`, and nothing made up.

Usage: manual_and_completion_test.py PREFIX
Exits 77 (skipped) without man.
"""
import os
import re
import shutil
import subprocess
import sys

PROGRAM = "OrvaneNotificationServiceExtension"
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def help_entries(program):
    """The commands and options that --help lists."""
    text = subprocess.run([program, "--help"], stdout=subprocess.PIPE, text=True,
                          check=True).stdout
    commands_part, options_part = text.split("\nCommands:\n")[1].split("\nOptions:\n")
    commands = re.findall(r"^  ([a-z]+)", commands_part, re.M)
    options = re.findall(r"(?<![\w-])(--?[a-zA-Z][\w-]*)", "\n".join(
        line[:24] for line in options_part.splitlines()))
    return commands, options


def check_manual_page(page, commands, options):
    rendered = subprocess.run(["man", "-l", page], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True,
                              env=dict(os.environ, MANWIDTH="80"))
    check(rendered.returncode == 0, f"man -l: status {rendered.returncode}")
    check(rendered.stderr == "", f"man -l warned: {rendered.stderr!r}")
    # Bold and underline come as overstrikes ("N\bN"); hyphenation at a
    # line's end would split a word.
    text = re.sub(r".\x08", "", rendered.stdout)
    text = re.sub(r"\u2010\n\s*", "", text)
    for word in ["NAME", "SYNOPSIS", "OPTIONS", "EXIT STATUS", *commands, *options]:
        check(re.search(r"(?<![\w-])" + re.escape(word) + r"(?![\w-])", text),
              f"the manual page does not show {word!r}")


def complete(script, words):
    """COMPREPLY when completing the last of `words` after the program's name."""
    line = " ".join(["source", script, ";", "COMP_WORDS=(" + PROGRAM, *words, ")",
                     f"; COMP_CWORD={len(words)}",
                     f"; $(complete -p {PROGRAM} | sed -E 's/.*-F ([^ ]+).*/\\1/')",
                     "; printf '%s\\n' \"${COMPREPLY[@]}\""])
    result = subprocess.run(["bash", "--norc", "--noprofile", "-c", line],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    check(result.stderr == "", f"completing {words}: {result.stderr!r}")
    return sorted(filter(None, result.stdout.split("\n")))


def check_completion(script, commands):
    cases = [
        (["pre"], ["preview"]),
        (["--max-d"], ["--max-depth"]),
        (["--log-level", "d"], ["debug", "default"]),
        (["--locale", "de", "ch"], ["check"]),  # an option's value is not the command
        (["help", "s"], ["serve"]),
        (["serve", "--form"], ["--format"]),
        (["--frob"], []),
        ([""], sorted(commands)),
    ]
    for words, want in cases:
        got = complete(script, [w if w else "''" for w in words])
        check(got == want, f"completing {words}: {got}, not {want}")


def main():
    prefix = sys.argv[1]
    if shutil.which("man") is None:
        print("skipped: needs man (man-db)")
        return 77
    commands, options = help_entries(os.path.join(prefix, "bin", PROGRAM))
    check(len(commands) >= 4 and "--idle-timeout" in options and "-V" in options,
          f"--help lists {commands} and {options}")
    check_manual_page(os.path.join(prefix, "share", "man", "man1", PROGRAM + ".1"), commands,
                      options)
    check_completion(os.path.join(prefix, "share", "bash-completion", "completions", PROGRAM),
                     commands)
    print(f"{len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
