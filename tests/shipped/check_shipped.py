#!/usr/bin/python3
"""The shipped program holds only what it runs: each photograph only inside the stored
definitions that carry it (the background photo in all six, the cup photo in Form1's), and
none of the build-time writer's symbols.

    check_shipped.py PROGRAM NM OBJCOPY DESIGN_LIBRARY STORED_DIR BACKGROUND_JPG CUP_JPG [LINK_MAP]

A program linked without symbols (the Windows executable) is judged by the linker's map of
it, which names every symbol that went in.

The bytes searched are the program without its debugging sections, which repeat constant
arrays for the debugger: what is left is what the program loads.
"""
import pathlib
import subprocess
import sys
import tempfile


def occurrences(haystack: bytes, needle: bytes) -> list[int]:
    found, at = [], haystack.find(needle)
    while at != -1:
        found.append(at)
        at = haystack.find(needle, at + 1)
    return found


def defined_symbols(nm: str, path: str) -> set[str]:
    """The mangled names of the code and data that path defines."""
    out = subprocess.run([nm, "--defined-only", "--format=posix", path], check=True, capture_output=True,
                         text=True).stdout
    rows = [line.split() for line in out.splitlines() if line and not line.endswith(":")]
    return {r[0] for r in rows if len(r) >= 2 and r[1] in "TDRBtdrb"}


def own_symbols(nm: str, library: str) -> set[str]:
    """What a library defines for itself: global code and data, without the inline and
    template copies that any unit may define (weak on ELF, COMDAT sections named
    ".text$symbol" on PE)."""
    out = subprocess.run([nm, "--defined-only", "--extern-only", "--format=sysv", library], check=True,
                         capture_output=True, text=True).stdout
    rows = [[field.strip() for field in line.split("|")] for line in out.splitlines() if line.count("|") == 6]
    return {r[0] for r in rows if r[2] in ("T", "D", "R", "B") and "$" not in r[6]}


def demangled(names: set[str]) -> dict[str, str]:
    ordered = sorted(names)
    out = subprocess.run(["c++filt"], input="\n".join(ordered), check=True, capture_output=True, text=True).stdout
    return dict(zip(ordered, out.splitlines()))


def main() -> int:
    program, nm, objcopy, design_library, stored_dir, background, cup = sys.argv[1:8]
    link_map = sys.argv[8] if len(sys.argv) > 8 else None
    with tempfile.TemporaryDirectory() as scratch:
        loaded = pathlib.Path(scratch, "program")
        subprocess.run([objcopy, "--strip-debug", program, str(loaded)], check=True)
        binary = loaded.read_bytes()
    problems = []

    # Where each stored definition lies in the program: exactly once, as one array.
    spans = {}
    for n in range(1, 7):
        stored = pathlib.Path(stored_dir, f"Form{n}.bin").read_bytes()
        at = occurrences(binary, stored)
        if len(at) != 1:
            problems.append(f"Form{n}'s stored definition is in the program {len(at)} times, not once")
        else:
            spans[f"Form{n}"] = (at[0], at[0] + len(stored))

    for photo, holders in ((background, [f"Form{n}" for n in range(1, 7)]), (cup, ["Form1"])):
        image = pathlib.Path(photo).read_bytes()
        at = occurrences(binary, image)
        inside = sorted(name for offset in at for name, (start, end) in spans.items()
                        if start <= offset and offset + len(image) <= end)
        print(f"{pathlib.Path(photo).name}: {len(at)} copies, inside {', '.join(inside) or 'no stored definition'}")
        if len(at) != len(holders) or inside != holders:
            problems.append(f"{pathlib.Path(photo).name} should be in the program {len(holders)} times, "
                            f"inside {', '.join(holders)}; it is there {len(at)} times, {len(inside)} inside")

    writer = own_symbols(nm, design_library)
    if link_map:
        # ld writes the map with demangled names, one symbol a line.
        listed = {line.strip().split(None, 1)[-1] for line in
                  pathlib.Path(link_map).read_text(errors="replace").splitlines() if line.strip().startswith("0x")}
        names = demangled(writer)
        shipped_names = listed
        where = f"the link map {link_map}"
    else:
        shipped = defined_symbols(nm, program)
        names = demangled(writer | shipped)
        shipped_names = {names[n] for n in shipped}
        where = f"the symbols of {program}"
    # Guards against a check that cannot fail: the library has its writer, the program a
    # symbol table with the reader in it.
    if not any("infusotto::write_definition" in names[n] for n in writer):
        problems.append(f"no write_definition among the symbols of {design_library}")
    if not any("infusotto::read_definition" in n for n in shipped_names):
        problems.append(f"no read_definition among {where}: is it stripped?")
    both = sorted(names[n] for n in writer if names[n] in shipped_names)
    problems += [f"the program holds the build-time symbol {n}" for n in both]
    print(f"build-time symbols: {len(writer)}, of them in the program: {len(both)}")

    for p in problems:
        print("FAIL:", p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
