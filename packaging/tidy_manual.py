#!/usr/bin/python3
"""scdoc's roff without the paragraph macros that start no paragraph (after a heading,
before a heading or another paragraph), which mandoc -T lint reports; a paragraph break
written just inside the end of an indent is moved just outside it, where it has the same
effect in groff and is no longer empty.

    tidy_manual.py < scdoc-output > page
"""
import sys

text = sys.stdin.read()
while "\n.P\n.RE\n" in text:
    text = text.replace("\n.P\n.RE\n", "\n.RE\n.P\n")
lines = text.splitlines()
kept = []
for i, line in enumerate(lines):
    if line == ".P":
        after = lines[i + 1] if i + 1 < len(lines) else ".SH"
        before = kept[-1] if kept else ".TH"
        if before.startswith((".SH", ".TH", ".P")) or after.startswith((".SH", ".P")):
            continue
    kept.append(line)
sys.stdout.write("\n".join(kept) + "\n")
