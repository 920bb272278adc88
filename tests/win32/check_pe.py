#!/usr/bin/python3
"""Read the resources and imports back from the Windows executable.

Usage: check_pe.py PROGRAM.exe ICON.ico

The executable must hold exactly the icon group 1 (language neutral) with the .ico's
images as RT_ICON 30001.. and the version record 1 (Italian), import nothing but the
system's DLLs, say the Windows version its imports need (6.0, Vista), and carry no symbols
or debug information. Prints each failure and exits 1 if there is any.
"""
import os
import struct
import sys

import pefile

# The version tree is read, and failures gathered, as the resource script's own check does.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets"))
from check_assets import STRING_TABLE, STRINGS, Report, version_nodes as version_node  # noqa: E402

RT_ICON, RT_GROUP_ICON, RT_VERSION = 3, 14, 16
LANG_NEUTRAL = 0x0000
LANG_ITALIAN = 0x0410

ICON_IDS = [30001, 30002, 30003]
ICON_BYTES = [304, 744, 296]
FIXED = dict(signature=0xFEEF04BD, file_version=(1, 0, 0, 0), product_version=(1, 0, 0, 0),
             flags_mask=0, flags=0, os=0x4, file_type=0x1, file_subtype=0, date=(0, 0))
TRANSLATION = [(0x0410, 0x04B0)]

# DLLs every Windows has; the C runtime may be the old or the universal one.
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "ole32.dll", "oleaut32.dll",
               "windowscodecs.dll", "comctl32.dll", "advapi32.dll", "shell32.dll", "shlwapi.dll",
               "uxtheme.dll", "winmm.dll", "msvcrt.dll", "ucrtbase.dll"}
SYSTEM_PREFIXES = ("api-ms-win-",)


def resources(pe):
    """{(type, id, language): bytes} of every resource, names as strings."""
    found = {}
    if not hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        return found
    for rtype in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        type_key = rtype.id if rtype.id is not None else str(rtype.name)
        for rname in rtype.directory.entries:
            name_key = rname.id if rname.id is not None else str(rname.name)
            for rlang in rname.directory.entries:
                entry = rlang.data.struct
                found[(type_key, name_key, rlang.id)] = pe.get_data(entry.OffsetToData, entry.Size)
    return found


def ico_images(path):
    with open(path, "rb") as f:
        data = f.read()
    _, _, count = struct.unpack("<HHH", data[:6])
    images = []
    for i in range(count):
        entry = data[6 + 16 * i:22 + 16 * i]
        size, offset = struct.unpack("<II", entry[8:16])
        images.append((entry[:12], data[offset:offset + size]))
    return images


def check_icons(rep, found, ico):
    images = ico_images(ico)
    rep.expect("icon images in the .ico", [len(i) for _, i in images], ICON_BYTES)
    rep.expect("RT_ICON resources", sorted((n, lang) for t, n, lang in found if t == RT_ICON),
               [(n, LANG_NEUTRAL) for n in ICON_IDS])
    for n, (_, image) in zip(ICON_IDS, images):
        rep.expect("RT_ICON %d is the .ico's image" % n, found.get((RT_ICON, n, LANG_NEUTRAL)) == image, True)
    groups = sorted((n, lang) for t, n, lang in found if t == RT_GROUP_ICON)
    if not rep.expect("RT_GROUP_ICON resources", groups, [(1, LANG_NEUTRAL)]):
        return
    group = found[(RT_GROUP_ICON, 1, LANG_NEUTRAL)]
    rep.expect("icon group header", struct.unpack("<HHH", group[:6]), (0, 1, len(ICON_IDS)))
    rep.expect("icon group length", len(group), 6 + 14 * len(ICON_IDS))
    for i, (n, (ico_entry, _)) in enumerate(zip(ICON_IDS, images)):
        entry = group[6 + 14 * i:20 + 14 * i]
        rep.expect("icon group entry %d" % (i + 1), (entry[:12], struct.unpack("<H", entry[12:14])[0]),
                   (ico_entry, n))


def check_version(rep, found):
    versions = sorted((n, lang) for t, n, lang in found if t == RT_VERSION)
    if not rep.expect("RT_VERSION resources", versions, [(1, LANG_ITALIAN)]):
        return
    (key, value, _, children), _ = version_node(found[(RT_VERSION, 1, LANG_ITALIAN)])
    rep.expect("version key", key, "VS_VERSION_INFO")
    ffi = struct.unpack("<13I", value)
    rep.expect("fixed part", dict(
        signature=ffi[0],
        file_version=(ffi[2] >> 16, ffi[2] & 0xFFFF, ffi[3] >> 16, ffi[3] & 0xFFFF),
        product_version=(ffi[4] >> 16, ffi[4] & 0xFFFF, ffi[5] >> 16, ffi[5] & 0xFFFF),
        flags_mask=ffi[6], flags=ffi[7], os=ffi[8], file_type=ffi[9], file_subtype=ffi[10],
        date=(ffi[11], ffi[12])), FIXED)
    rep.expect("version blocks", [k for k, _, _, _ in children], ["StringFileInfo", "VarFileInfo"])

    def text(v):
        return v.decode("utf-16-le").rstrip("\0")

    tables = [(k2, [(k3, text(v3)) for k3, v3, _, _ in c2])
              for k, _, _, c in children if k == "StringFileInfo" for k2, _, _, c2 in c]
    rep.expect("string tables", tables, [(STRING_TABLE, STRINGS)])
    translations = [struct.unpack("<%dH" % (len(v2) // 2), v2)
                    for k, _, _, c in children if k == "VarFileInfo" for k2, v2, _, _ in c
                    if k2 == "Translation"]
    rep.expect("translations", [tuple(zip(t[::2], t[1::2])) for t in translations], [tuple(TRANSLATION)])


def check_imports(rep, pe):
    dlls = sorted(e.dll.decode("ascii").lower() for e in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []))
    foreign = [d for d in dlls if d not in SYSTEM_DLLS and not d.startswith(SYSTEM_PREFIXES)]
    rep.expect("imported DLLs beyond the system's (of %s)" % ", ".join(dlls), foreign, [])
    rep.expect("the windowing system is imported", "user32.dll" in dlls, True)
    delayed = [e.dll.decode("ascii") for e in getattr(pe, "DIRECTORY_ENTRY_DELAY_IMPORT", [])]
    rep.expect("delay-loaded DLLs", delayed, [])


def check_stripped(rep, pe):
    rep.expect("symbol table", (pe.FILE_HEADER.PointerToSymbolTable, pe.FILE_HEADER.NumberOfSymbols), (0, 0))
    names = [s.Name.rstrip(b"\0").decode("ascii", "replace") for s in pe.sections]
    # Long section names (".debug_info") live in the string table and show as "/4" and so on.
    rep.expect("debug sections (of %s)" % ", ".join(names),
               [n for n in names if n.startswith((".debug", "/"))], [])
    rep.expect("debug directory entries", len(getattr(pe, "DIRECTORY_ENTRY_DEBUG", [])), 0)


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[2])
        return 2
    rep = Report()
    pe = pefile.PE(argv[1])
    rep.expect("machine", pe.FILE_HEADER.Machine, pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"])
    rep.expect("subsystem", pe.OPTIONAL_HEADER.Subsystem, pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_GUI"])
    header = pe.OPTIONAL_HEADER
    # GetTickCount64 and the rest of what the program imports came with Vista.
    rep.expect("subsystem version", (header.MajorSubsystemVersion, header.MinorSubsystemVersion), (6, 0))
    rep.expect("operating system version",
               (header.MajorOperatingSystemVersion, header.MinorOperatingSystemVersion), (6, 0))
    check_stripped(rep, pe)
    found = resources(pe)
    rep.expect("resource types", sorted({t for t, _, _ in found}, key=lambda t: (isinstance(t, str), t)), [RT_ICON, RT_GROUP_ICON, RT_VERSION])
    check_icons(rep, found, argv[2])
    check_version(rep, found)
    check_imports(rep, pe)
    return rep.finish()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
