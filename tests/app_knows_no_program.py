#!/usr/bin/env python3
"""The runtime knows no program: nothing in app/ includes program/ or windows/, names one of
this program's window kinds, or holds one of its words. The words come from the program
itself (program_words): its title, what its pictures show, its announcements. A word is
looked for whole and by its ASCII stretches, so that an escaped letter (t\\u00e8, t\\xE8)
does not hide it.

    app_knows_no_program.py PROGRAM_WORDS APP_DIR
"""
import pathlib
import re
import subprocess
import sys

program_words, app = sys.argv[1], pathlib.Path(sys.argv[2])
words = subprocess.run([program_words], check=True, capture_output=True, text=True).stdout.splitlines()
assert words, "program_words says nothing"

needles = set()
for word in words:
    needles.add(word)
    needles.update(part.strip() for part in re.split(r"[^\x20-\x7e]", word) if len(part.strip()) >= 6)

found = []
for path in sorted(p for p in app.rglob("*") if p.is_file()):
    text = path.read_text(encoding="utf-8", errors="replace")
    for number, line in enumerate(text.splitlines(), 1):
        if re.search(r'#include "(program|windows)/|Form[1-6]', line):
            found.append(f"{path}:{number}: {line.strip()}")
        for needle in needles:
            if needle in line:
                found.append(f"{path}:{number}: the program's words {needle!r}: {line.strip()}")
print("\n".join(found) if found else f"app/ holds none of {sorted(needles)}")
sys.exit(1 if found else 0)
