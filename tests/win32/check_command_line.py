#!/usr/bin/python3
"""Infusotto.exe's command line under Wine, with its standard output and error redirected to
files, as from a console: each case its arguments, the exit status, and what each file must
match, in UTF-8. A case that showed a message box instead, or reached the windows, would
leave the files empty or run into the time limit: this prefix has no display.

    check_command_line.py WINE_RUN PREFIX PROGRAM VERSION
"""
import os
import re
import subprocess
import sys
import tempfile

# The options, and no manual page: Windows has none to name.
HELP = r"\AUso: infusotto \[OPZIONE\]\nIl timer per il tè: (.+\n)+\nOpzioni:\n(  .+\n)+\Z"


def refused(what: str, given: str) -> str:
    return r"\Ainfusotto: " + what + " '" + re.escape(given) + r"' \(infusotto --help per le opzioni\)\n\Z"


def cases(version: str) -> list[tuple[list[str], int, str, str]]:
    nothing = r"\A\Z"
    return [
        (["--version"], 0, r"\AInfusotto " + re.escape(version) + r"\n\Z", nothing),
        (["--help"], 0, HELP, nothing),
        (["-h"], 0, HELP, nothing),
        (["--help", "--bogus"], 0, HELP, nothing),
        (["--bogus"], 2, nothing, refused("opzione sconosciuta", "--bogus")),
        (["tea.txt"], 2, nothing, refused("argomento non previsto", "tea.txt")),
        # One argument as the command line quotes it, and one beyond ASCII, read back as given.
        (["black tea.txt"], 2, nothing, refused("argomento non previsto", "black tea.txt")),
        (["tè.txt"], 2, nothing, refused("argomento non previsto", "tè.txt")),
    ]


def main() -> int:
    wine_run, prefix, program, version = sys.argv[1:5]
    problems = []
    # Wine reads its own arguments in the locale's encoding.
    env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")
    env.pop("DISPLAY", None)
    with tempfile.TemporaryDirectory() as folder:
        out_path, err_path = os.path.join(folder, "out.txt"), os.path.join(folder, "err.txt")
        for args, status, out, err in cases(version):
            name = " ".join(args)
            with open(out_path, "wb") as out_file, open(err_path, "wb") as err_file:
                try:
                    run = subprocess.run([wine_run, "--prefix", prefix, program, *args], env=env,
                                         stdin=subprocess.DEVNULL, stdout=out_file, stderr=err_file, timeout=60)
                except subprocess.TimeoutExpired:
                    problems.append(f"{name}: no answer in 60 s")
                    continue
            with open(out_path, "rb") as f:
                got_out = f.read().decode("utf-8", "replace")
            with open(err_path, "rb") as f:
                got_err = f.read().decode("utf-8", "replace")
            if run.returncode != status:
                problems.append(f"{name}: status {run.returncode}, not {status}; stderr {got_err!r}")
            if not re.search(out, got_out):
                problems.append(f"{name}: standard output {got_out!r} does not match {out!r}")
            if not re.search(err, got_err):
                problems.append(f"{name}: standard error {got_err!r} does not match {err!r}")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
