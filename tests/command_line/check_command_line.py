#!/usr/bin/python3
"""The program's command line, answered with no display and no bus: each case its arguments,
the exit status, and what standard output and standard error must match. A case that reached
the desktop would end instead with the session's refusal (status 1, no display). The options
--help lists are the ones the manual page's OPTIONS section describes.

    check_command_line.py PROGRAM VERSION MANUAL_SCD
"""
import os
import re
import subprocess
import sys
import tempfile

HELP = r"\AUso: infusotto \[OPZIONE\]\n(.+\n)+\nOpzioni:\n(.+\n)+\n.*man infusotto\n\Z"
USAGE = r"\Ainfusotto: .+ \(infusotto --help per le opzioni\)\n\Z"


def cases(version: str) -> list[tuple[list[str], int, str, str]]:
    one_line_version = r"\AInfusotto " + re.escape(version) + r"\n\Z"
    return [
        (["--help"], 0, HELP, r"\A\Z"),
        (["-h"], 0, HELP, r"\A\Z"),
        (["--version"], 0, one_line_version, r"\A\Z"),
        # The first option answers, as getopt reads them.
        (["--version", "--help"], 0, one_line_version, r"\A\Z"),
        (["--help", "--bogus"], 0, HELP, r"\A\Z"),
        # Unknown options, Qt's own among them, and arguments: one line, status 2.
        (["--bogus"], 2, r"\A\Z", USAGE.replace(".+", r"opzione sconosciuta '--bogus'")),
        (["-x"], 2, r"\A\Z", USAGE.replace(".+", r"opzione sconosciuta '-x'")),
        (["--help=1"], 2, r"\A\Z", USAGE),
        (["-platform", "xcb"], 2, r"\A\Z", USAGE),
        (["-hv"], 2, r"\A\Z", USAGE),
        (["tea.txt"], 2, r"\A\Z", USAGE.replace(".+", r".*'tea\.txt'")),
        (["-"], 2, r"\A\Z", USAGE),
        (["--", "--help"], 2, r"\A\Z", USAGE.replace(".+", r".*'--help'")),
        (["--version", "tea.txt"], 0, one_line_version, r"\A\Z"),
        (["tea.txt", "--version"], 2, r"\A\Z", USAGE),
    ]


def manual_options(scd: str) -> set[str]:
    """The options the manual page's OPTIONS section names, bold at a line's start."""
    section = re.search(r"^# OPTIONS\n(.*?)^# ", scd, re.S | re.M)
    if not section:
        return set()
    return set(re.findall(r"^\*(-[-\w]+)\*", section.group(1), re.M)) | set(
        re.findall(r"^\*-[-\w]+\*, \*(-[-\w]+)\*", section.group(1), re.M))


def main() -> int:
    program, version, manual = sys.argv[1:4]
    problems = []
    with tempfile.TemporaryDirectory() as home:
        # No display, no bus, no runtime folder: what a terminal over ssh or a build chroot has.
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home, "LANG": "C.UTF-8"}
        for args, status, out, err in cases(version):
            run = subprocess.run([program, *args], env=env, capture_output=True, text=True, timeout=20)
            name = " ".join(args)
            if run.returncode != status:
                problems.append(f"{name}: status {run.returncode}, not {status}; stderr {run.stderr!r}")
            if not re.search(out, run.stdout):
                problems.append(f"{name}: standard output {run.stdout!r} does not match {out!r}")
            if not re.search(err, run.stderr):
                problems.append(f"{name}: standard error {run.stderr!r} does not match {err!r}")
        help_text = subprocess.run([program, "--help"], env=env, capture_output=True, text=True).stdout
    listed = set(re.findall(r"(?<![\w-])(--?[a-z][-\w]*)", help_text.split("Opzioni:")[-1]))
    with open(manual, encoding="utf-8") as f:
        described = manual_options(f.read())
    if listed != described:
        problems.append(f"--help lists {sorted(listed)}, the manual page describes {sorted(described)}")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
