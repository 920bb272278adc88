#!/usr/bin/env python3
"""Checks of the native installation: the installed tree, the validators' verdicts and
the Debian package. One subcommand for each test; each prints what is wrong and exits
non-zero."""

import argparse
import gzip
import io
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tarfile
import tempfile
import time
import xml.etree.ElementTree as ET


APP_ID = "it.infusotto.infusotto"
PACKAGE = "infusotto"
TITLE = "Infusotto"
CATEGORIES = "Utility;Clock;"
ICON_SIZES = (16, 32, 48, 64, 128, 256)
XML_LANG = "{http://www.w3.org/XML/1998/namespace}lang"
# The languages, besides English, in which menus and software centres find the program.
FOUND_IN = ("it", "de", "fr", "es", "pt", "nl")

BINARY = "usr/bin/infusotto"
DESKTOP = f"usr/share/applications/{APP_ID}.desktop"
METAINFO = f"usr/share/metainfo/{APP_ID}.metainfo.xml"
COPYRIGHT = f"usr/share/doc/{PACKAGE}/copyright"
CHANGELOG = f"usr/share/doc/{PACKAGE}/changelog.gz"
# Upstream's documents, installed as they are in the source.
UPSTREAM_DOCS = {f"usr/share/doc/{PACKAGE}/{name}": name for name in ("README.md", "NEWS", "LICENSE")}
MANUAL = f"usr/share/man/man1/{PACKAGE}.1.gz"
SCALABLE_ICON = f"usr/share/icons/hicolor/scalable/apps/{APP_ID}.svg"
SYMBOLIC_ICON = f"usr/share/icons/hicolor/symbolic/apps/{APP_ID}-symbolic.svg"
SVG = "{http://www.w3.org/2000/svg}svg"
# The questions of the Open Age Ratings Service, version 1.1.
OARS_1_1 = {f"{group}-{topic}" for group, topics in (
    ("violence", "cartoon fantasy realistic bloodshed sexual desecration slavery worship"),
    ("drugs", "alcohol narcotics tobacco"),
    ("sex", "nudity themes homosexuality prostitution adultery appearance"),
    ("language", "profanity humor discrimination"),
    ("social", "chat info audio location contacts"),
    ("money", "purchasing gambling advertising")) for topic in topics.split()}


def icon_path(size):
    return f"usr/share/icons/hicolor/{size}x{size}/apps/{APP_ID}.png"


# Every file of an installation under the prefix /usr, and no other; the .deb holds Debian's
# copyright file in place of LICENSE, and its changelog.
EXPECTED_FILES = ({BINARY, DESKTOP, METAINFO, MANUAL, SCALABLE_ICON, SYMBOLIC_ICON}
                  | set(UPSTREAM_DOCS) | {icon_path(n) for n in ICON_SIZES})
DEB_FILES = EXPECTED_FILES - {f"usr/share/doc/{PACKAGE}/LICENSE"} | {COPYRIGHT, CHANGELOG}


class Failures:
    def __init__(self):
        self.messages = []

    def check(self, ok, message):
        if not ok:
            self.messages.append(message)
        return ok

    def finish(self):
        for m in self.messages:
            print("FAIL:", m)
        sys.exit(1 if self.messages else 0)


def run(cmd, **kw):
    return subprocess.run(cmd, capture_output=True, text=True, **kw)


def files_under(root):
    found = set()
    for base, _, names in os.walk(root):
        for n in names:
            found.add(os.path.relpath(os.path.join(base, n), root))
    return found


def read_desktop_entry(path):
    entry, group = {}, None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("["):
                group = line
            elif group == "[Desktop Entry]" and "=" in line and not line.startswith("#"):
                key, value = line.split("=", 1)
                entry[key] = value
    return entry


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def exec_program(entry):
    return entry.get("Exec", "").split(" ")[0]


# ---- installed tree ----------------------------------------------------------------

def cmd_install(args):
    shutil.rmtree(args.root, ignore_errors=True)
    result = run([args.cmake, "--install", args.build, "--prefix", "/usr"], env={**os.environ, "DESTDIR": args.root})
    print(result.stdout, result.stderr, sep="")
    sys.exit(result.returncode)


def check_tree(root, args, f, expected=EXPECTED_FILES):
    version = args.version
    found = files_under(root)
    for path in sorted(expected - found):
        f.check(False, f"not installed: {path}")
    for path in sorted(found - expected):
        f.check(False, f"installed but not expected: {path}")
    for path, name in UPSTREAM_DOCS.items():
        if path in found:
            with open(os.path.join(root, path), "rb") as a, open(os.path.join(args.source, name), "rb") as b:
                f.check(a.read() == b.read(), f"{path} is not the source's {name}")

    binary = os.path.join(root, BINARY)
    f.check(os.access(binary, os.X_OK), f"{BINARY} is not executable")

    for size in ICON_SIZES:
        path = os.path.join(root, icon_path(size))
        if os.path.exists(path):
            actual = png_size(path)
            f.check(actual == (size, size), f"{icon_path(size)} is {actual}, not a {size}x{size} PNG")

    desktop = os.path.join(root, DESKTOP)
    if os.path.exists(desktop):
        entry = read_desktop_entry(desktop)
        for key, want in (("Type", "Application"), ("Name", TITLE), ("Categories", CATEGORIES),
                          ("Icon", APP_ID), ("Terminal", "false")):
            f.check(entry.get(key) == want, f"desktop entry {key}={entry.get(key)!r}, want {want!r}")
        # English by default, Italian for an Italian desktop; what a menu search matches in
        # the other languages too, each its own words.
        for key in ("Name", "GenericName", "Comment", "Keywords"):
            f.check(bool(entry.get(key)) and bool(entry.get(f"{key}[it]")),
                    f"desktop entry lacks {key} or {key}[it]")
        for key in ("GenericName", "Comment", "Keywords"):
            for lang in FOUND_IN:
                translated = entry.get(f"{key}[{lang}]")
                f.check(bool(translated) and translated != entry.get(key),
                        f"desktop entry's {key}[{lang}] is {translated!r}, beside {key}={entry.get(key)!r}")
        program = exec_program(entry)
        f.check(os.path.join("usr/bin", program) == BINARY,
                f"desktop entry Exec={entry.get('Exec')!r} does not start the installed {BINARY}")
        f.check("StartupWMClass" in entry, "desktop entry has no StartupWMClass")

    metainfo = os.path.join(root, METAINFO)
    if os.path.exists(metainfo):
        check_metainfo(ET.parse(metainfo).getroot(), args, f)

    changelog = os.path.join(root, CHANGELOG)
    if os.path.exists(changelog):
        check_changelog(changelog, version, f)

    copyright_file = os.path.join(root, COPYRIGHT)
    if os.path.exists(copyright_file):
        check_copyright(copyright_file, args, f)


def deb822_paragraphs(path):
    """Each paragraph as {field: value}, continuation lines joined with their newlines."""
    paragraphs = []
    with open(path, encoding="utf-8") as fh:
        for block in fh.read().split("\n\n"):
            fields, key = {}, None
            for line in block.splitlines():
                if line.startswith(" ") and key:
                    fields[key] += "\n" + line[1:]
                elif ":" in line:
                    key, value = line.split(":", 1)
                    fields[key] = value.strip()
            if fields:
                paragraphs.append(fields)
    return paragraphs


def check_copyright(path, args, f):
    """Debian's machine-readable format, the MIT licence with the text of LICENSE."""
    paragraphs = deb822_paragraphs(path)
    header = paragraphs[0] if paragraphs else {}
    f.check(header.get("Format", "").startswith("https://www.debian.org/doc/packaging-manuals/copyright-format/1.0"),
            "the copyright file is not in Debian's machine-readable format")
    f.check(header.get("Upstream-Contact") == f"{args.authors} <{args.contact}>",
            f"Upstream-Contact {header.get('Upstream-Contact')!r}")
    files = [p for p in paragraphs if p.get("Files") == "*"]
    f.check(len(files) == 1 and files[0].get("License", "").split("\n")[0] == "MIT"
            and files[0].get("Copyright") == f"2026 {args.authors}",
            f"Files: * paragraph {files}")
    with open(args.license, encoding="utf-8") as fh:
        licence = fh.read()
    f.check(f"Copyright (c) 2026 {args.authors}" in licence, f"{args.license} names another holder")
    # The text after the copyright line, as the copyright file folds it (" ." for a blank line).
    want = [line for line in licence.split("\n\n", 2)[2].strip().splitlines()]
    texts = [p["License"] for p in paragraphs if p.get("License", "").startswith("MIT\n")]
    got = texts[0].split("\n")[1:] if texts else []
    f.check([("" if line == "." else line) for line in got] == want,
            "the copyright file does not hold the text of LICENSE")


def texts_by_lang(elements):
    return {e.get(XML_LANG): "".join(e.itertext()).strip() for e in elements}


def check_metainfo(component, args, f):
    version = args.version
    f.check(component.get("type") == "desktop-application", f"component type {component.get('type')!r}")
    f.check(component.findtext("id") == APP_ID, f"metainfo id {component.findtext('id')!r}")
    f.check(component.findtext("metadata_license") == "CC0-1.0", "metadata_license is not CC0-1.0")
    f.check(component.findtext("project_license") == "MIT", f"project_license {component.findtext('project_license')!r}")
    f.check(component.findtext("developer_name") == args.authors, f"developer_name {component.findtext('developer_name')!r}")
    # Each web address as configured; one not set is left out rather than made up.
    urls = {u.get("type"): u.text for u in component.findall("url")}
    want = {k: v for k, v in (("homepage", args.homepage), ("bugtracker", args.bugs)) if v}
    f.check(urls == want, f"metainfo urls {urls}, configured {want}")
    f.check(component.findtext("name") == TITLE, f"metainfo name {component.findtext('name')!r}")
    launchable = component.find("launchable[@type='desktop-id']")
    f.check(launchable is not None and launchable.text == os.path.basename(DESKTOP),
            "launchable does not name the installed desktop entry")
    binary = component.findtext("provides/binary")
    f.check(binary == os.path.basename(BINARY), f"provides binary {binary!r}")
    # A program with no such content answers "none" to every question, rather than none.
    ratings = {r.get("id"): r.text for r in component.findall("content_rating[@type='oars-1.1']/content_attribute")}
    f.check(ratings.keys() == OARS_1_1, f"content_rating leaves out {sorted(OARS_1_1 - ratings.keys())}"
            f" and has {sorted(ratings.keys() - OARS_1_1)} besides")
    rated = {k: v for k, v in ratings.items() if v != "none"}
    f.check(not rated, f"content_rating rates {rated}")
    for tag in ("name", "summary", "description/p"):
        langs = texts_by_lang(component.findall(tag))
        for lang in (None, "it"):
            f.check(bool(langs.get(lang)), f"no {tag} in {lang or 'the default language'}")
    summaries = texts_by_lang(component.findall("summary"))
    keywords = {}
    for keyword in component.findall("keywords/keyword"):
        keywords.setdefault(keyword.get(XML_LANG), set()).add(keyword.text)
    for lang in FOUND_IN:
        f.check(bool(summaries.get(lang)) and summaries[lang] != summaries.get(None),
                f"metainfo summary in {lang}: {summaries.get(lang)!r}")
        f.check(bool(keywords.get(lang)) and keywords[lang] != keywords.get(None),
                f"metainfo keywords in {lang}: {keywords.get(lang)}")
    image = component.findtext("screenshots/screenshot[@type='default']/image")
    want_image = args.screenshots.rstrip("/") + "/selection.png" if args.screenshots else None
    f.check(image == want_image, f"default screenshot image {image!r}, want {want_image!r}")
    releases = component.findall("releases/release")
    if f.check(bool(releases), "no release"):
        newest = releases[0]
        f.check(newest.get("version") == version,
                f"newest release {newest.get('version')!r}, the project is {version}")
        f.check(re.fullmatch(r"\d{4}-\d{2}-\d{2}", newest.get("date") or "") is not None,
                f"release date {newest.get('date')!r}")
        notes = texts_by_lang(newest.findall("description/p"))
        f.check(bool(notes.get(None)), "the newest release has no notes")
        # One release for each section of NEWS, in its order, with its version and date.
        with open(os.path.join(args.source, "NEWS"), encoding="utf-8") as fh:
            told = re.findall(r"^Infusotto (\S+) \((\d{4}-\d{2}-\d{2})\)\n=+$", fh.read(), re.M)
        listed = [(r.get("version"), r.get("date")) for r in releases]
        f.check(listed == told, f"releases {listed}, NEWS tells of {told}")


def check_gzip_9n(path, f):
    with open(path, "rb") as fh:
        head = fh.read(10)
    # gzip -9n: no time stamp, the flag for maximum compression.
    f.check(head[4:8] == b"\0\0\0\0", f"{os.path.basename(path)} carries a time stamp")
    f.check(head[8] == 2, f"{os.path.basename(path)} is not compressed with -9")


def check_changelog(path, version, f):
    check_gzip_9n(path, f)
    with tempfile.TemporaryDirectory() as tmp:
        plain = os.path.join(tmp, "changelog")
        with gzip.open(path) as packed, open(plain, "wb") as out:
            out.write(packed.read())
        for field, want in (("Source", PACKAGE), ("Version", version)):
            got = run(["dpkg-parsechangelog", "-l", plain, "-S", field]).stdout.strip()
            f.check(got == want, f"changelog {field} {got!r}, want {want!r}")


def cmd_tree(args):
    f = Failures()
    check_tree(args.root, args, f)
    f.finish()


# ---- validators --------------------------------------------------------------------

def cmd_desktop_validate(args):
    path = os.path.join(args.root, DESKTOP)
    result = run(["desktop-file-validate", path])
    output = result.stdout + result.stderr
    print(output, end="")
    f = Failures()
    f.check(result.returncode == 0, f"desktop-file-validate exited with {result.returncode}")
    # Hints and warnings leave the exit code at 0: any output at all is a failure.
    f.check(output == "", "desktop-file-validate printed something")
    f.finish()


def cmd_appstream_addresses(args):
    """The metainfo of a build with every web address set, beside the installed desktop
    entry: its URLs and screenshot where they belong, and still valid."""
    f = Failures()
    addresses = {"INFUSOTTO_HOMEPAGE_URL": "https://example.org/infusotto/",
                 "INFUSOTTO_BUGS_URL": "https://example.org/infusotto/bugs?a=1&b=2",
                 "INFUSOTTO_SCREENSHOTS_URL": "https://example.org/infusotto/screenshots/"}
    with tempfile.TemporaryDirectory() as tmp:
        metainfo = os.path.join(tmp, METAINFO)
        os.makedirs(os.path.dirname(metainfo))
        shutil.copytree(os.path.join(args.root, os.path.dirname(DESKTOP)), os.path.join(tmp, os.path.dirname(DESKTOP)))
        run([args.cmake, f"-DIN={args.template}", f"-DOUT={metainfo}", "-DINFUSOTTO_AUTHORS=the Infusotto developers",
             f"-DNEWS={os.path.join(args.source, 'NEWS')}", f"-DPYTHON={sys.executable}",
             *(f"-D{k}={v}" for k, v in addresses.items()), "-P", args.script], check=True)
        component = ET.parse(metainfo).getroot()
        urls = {u.get("type"): u.text for u in component.findall("url")}
        f.check(urls == {"homepage": addresses["INFUSOTTO_HOMEPAGE_URL"], "bugtracker": addresses["INFUSOTTO_BUGS_URL"]},
                f"urls {urls}")
        image = component.findtext("screenshots/screenshot[@type='default']/image")
        f.check(image == "https://example.org/infusotto/screenshots/selection.png", f"screenshot {image!r}")
        # Every screenshot is one the tree holds, under the folder configured, captioned.
        for shot in component.findall("screenshots/screenshot"):
            address = shot.findtext("image") or ""
            name = address.removeprefix(addresses["INFUSOTTO_SCREENSHOTS_URL"])
            f.check(name != address and os.path.isfile(os.path.join(args.source, "docs/screenshots", name)),
                    f"screenshot {address!r} is no file of docs/screenshots")
            f.check(bool(shot.findtext("caption")), f"screenshot {address!r} has no caption")
        appstream_clean(tmp, f)
    f.finish()


def cmd_appstream_validate(args):
    f = Failures()
    appstream_clean(args.root, f)
    f.finish()


def appstream_clean(root, f):
    # The file alone, then the tree, which also resolves the launchable desktop entry.
    for cmd in (["appstreamcli", "validate", "--pedantic", "--no-net", "--explain", os.path.join(root, METAINFO)],
                ["appstreamcli", "validate-tree", "--pedantic", "--no-net", "--explain", root]):
        result = run(cmd)
        output = result.stdout + result.stderr
        print("$", " ".join(cmd), "\n", output, sep="")
        f.check(result.returncode == 0, f"{cmd[1]} exited with {result.returncode}")
        issues = [line for line in output.splitlines() if re.match(r"\s*[EWIP]: ", line)]
        f.check(not issues, f"{cmd[1]} reports: {issues}")


# ---- manual page and icons ---------------------------------------------------------

def cmd_manual(args):
    path = os.path.join(args.root, MANUAL)
    f = Failures()
    check_gzip_9n(path, f)
    # man -l formats as man(1) would, groff's warnings turned on; any of them fails.
    env = {**os.environ, "LC_ALL": "C.UTF-8", "MANWIDTH": "80", "MAN_KEEP_FORMATTING": ""}
    result = run(["man", "--warnings", "-E", "UTF-8", "-l", path], env=env)
    print(result.stdout)
    f.check(result.returncode == 0, f"man -l exited with {result.returncode}")
    f.check(result.stderr == "", f"man -l warns: {result.stderr.strip()!r}")
    for section in ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "FILES", "EXIT STATUS", "BUGS", "SEE ALSO", "AUTHORS"):
        f.check(re.search(rf"^{section}$", result.stdout, re.M) is not None, f"no {section} section")
    # mandoc's checker, at its strictest: style notes too.
    lint = run(["mandoc", "-T", "lint", "-W", "all", path])
    print(lint.stdout, lint.stderr, sep="", end="")
    f.check(lint.returncode == 0 and not lint.stdout and not lint.stderr, "mandoc -T lint reports the page")
    # lexgrog reads the NAME line as mandb and whatis will.
    whatis = run(["lexgrog", path])
    print(whatis.stdout, whatis.stderr, sep="", end="")
    f.check(re.search(rf'^{re.escape(path)}: "{PACKAGE} - \S', whatis.stdout) is not None,
            "lexgrog finds no whatis line")
    f.finish()


def render_svg(path, size):
    """RGBA pixels of an SVG drawn by librsvg at size x size."""
    result = subprocess.run(["rsvg-convert", "-w", str(size), "-h", str(size), path], capture_output=True)
    if result.returncode != 0 or result.stderr:
        sys.exit(f"FAIL: rsvg-convert {path}: {result.stderr.decode(errors='replace').strip()}")
    return Image.open(io.BytesIO(result.stdout)).convert("RGBA")


def premultiplied(pixel):
    *rgb, a = pixel
    return [c * a // 255 for c in rgb] + [a]


def cmd_icons(args):
    global Image
    from PIL import Image  # the icons' check alone needs it, not every packaging test
    f = Failures()
    for rel in (SCALABLE_ICON, SYMBOLIC_ICON):
        root = ET.parse(os.path.join(args.root, rel)).getroot()
        f.check(root.tag == SVG, f"{rel}: root element {root.tag}, not an SVG")
        f.check(len((root.get("viewBox") or "").split()) == 4, f"{rel} has no viewBox")

    # The scalable icon drawn at 48 px is the 48 px PNG: same silhouette, same colours.
    size = 48
    drawn = render_svg(os.path.join(args.root, SCALABLE_ICON), size)
    png = Image.open(os.path.join(args.root, icon_path(size))).convert("RGBA")
    f.check(drawn.size == png.size == (size, size), f"sizes {drawn.size} and {png.size}")
    apart = sum(1 for a, b in zip(drawn.getdata(), png.getdata())
                if max(abs(x - y) for x, y in zip(premultiplied(a), premultiplied(b))) > 64)
    print(f"{apart} of {size * size} pixels differ by more than 64 in a channel")
    f.check(apart <= size * size // 50, f"the SVG at {size} px differs from the PNG in {apart} pixels")
    side = Image.new("RGBA", (2 * size + 8, size), (255, 255, 255, 255))
    side.alpha_composite(png, (0, 0))
    side.alpha_composite(drawn, (size + 8, 0))
    side.save(args.side_by_side)
    print("PNG and SVG side by side:", args.side_by_side)

    # The symbolic icon is one colour (the shell recolours it), its shape the glyph's.
    symbolic = render_svg(os.path.join(args.root, SYMBOLIC_ICON), 16)
    # librsvg rounds the colour of faint edge pixels: one colour give or take 16 where
    # a pixel is at least an eighth covered.
    colours = [p[:3] for p in symbolic.getdata() if p[3] >= 32]
    spread = max(max(c[i] for c in colours) - min(c[i] for c in colours) for i in range(3))
    f.check(spread <= 16, f"the symbolic icon's colours spread by {spread}: more than one colour")
    box = symbolic.getchannel("A").getbbox()
    want = Image.open(os.path.join(args.root, icon_path(16))).convert("RGBA").getchannel("A").getbbox()
    f.check(box is not None and want is not None and max(abs(a - b) for a, b in zip(box, want)) <= 1,
            f"the symbolic icon spans {box}, the 16 px glyph {want}")
    f.finish()


# ---- Debian package ----------------------------------------------------------------

def the_deb(directory):
    debs = [n for n in os.listdir(directory) if n.endswith(".deb")]
    if len(debs) != 1:
        sys.exit(f"FAIL: expected one .deb in {directory}, found {debs}")
    return os.path.join(directory, debs[0])


def cmd_deb_build(args):
    shutil.rmtree(args.out, ignore_errors=True)
    result = run([args.cpack, "-G", "DEB", "-B", args.out, "--config", args.config])
    print(result.stdout, result.stderr, sep="")
    if result.returncode != 0:
        sys.exit(result.returncode)
    the_deb(args.out)


def control_fields(deb):
    text = run(["dpkg-deb", "-f", deb], check=True).stdout
    fields, key = {}, None
    for line in text.splitlines():
        if line.startswith((" ", "\t")) and key:
            fields[key] += "\n" + line
        elif ":" in line:
            key, value = line.split(":", 1)
            fields[key] = value.strip()
    return fields


def parse_depends(value):
    """[[(name, op, version)], ...]: a list of clauses, each a list of alternatives."""
    clauses = []
    for clause in filter(None, (c.strip() for c in value.split(","))):
        alternatives = []
        for alt in clause.split("|"):
            m = re.fullmatch(r"\s*([a-z0-9][a-z0-9+.-]+)(?::\S+)?\s*(?:\(\s*(<<|<=|=|>=|>>)\s*([^)\s]+)\s*\))?\s*", alt)
            if not m:
                sys.exit(f"FAIL: cannot read the dependency {alt!r}")
            alternatives.append(m.groups())
        clauses.append(alternatives)
    return clauses


def installed_version(name):
    result = run(["dpkg-query", "-W", "-f", "${Status}\t${Version}", name])
    if result.returncode != 0 or not result.stdout.startswith("install ok installed"):
        return None
    return result.stdout.split("\t", 1)[1]


def satisfied(alternative):
    name, op, version = alternative
    have = installed_version(name)
    if have is None:
        return False
    return op is None or run(["dpkg", "--compare-versions", have, {"<<": "lt", "<=": "le", "=": "eq", ">=": "ge", ">>": "gt"}[op], version]).returncode == 0


def owner(path):
    """The package that holds a file, trying both sides of the merged /usr."""
    real = os.path.realpath(path)
    candidates = [path, real]
    for p in (path, real):
        if p.startswith("/usr/lib/"):
            candidates.append(p[len("/usr"):])
        elif p.startswith("/lib/"):
            candidates.append("/usr" + p)
    for c in candidates:
        result = run(["dpkg-query", "-S", c])
        if result.returncode == 0:
            return result.stdout.split(":", 1)[0].split(",")[0].strip()
    return None


def needed_libraries(binary):
    """Resolved paths of the shared libraries the binary names directly."""
    dynamic = run(["readelf", "-d", binary], check=True).stdout
    names = re.findall(r"\(NEEDED\)\s+Shared library: \[(.+?)\]", dynamic)
    resolved = dict(re.findall(r"^\s*(\S+) => (/\S+)", run(["ldd", binary], check=True).stdout, re.M))
    return {n: resolved.get(n) for n in names}


def extract(deb, into):
    run(["dpkg-deb", "-x", deb, into], check=True)


def cmd_deb_control(args):
    deb = the_deb(args.out)
    fields = control_fields(deb)
    print(run(["dpkg-deb", "-I", deb]).stdout)
    f = Failures()
    arch = run(["dpkg", "--print-architecture"], check=True).stdout.strip()
    for key, want in (("Package", PACKAGE), ("Version", args.version), ("Architecture", arch)):
        f.check(fields.get(key) == want, f"{key}: {fields.get(key)!r}, want {want!r}")
    for key in ("Section", "Priority", "Installed-Size"):
        f.check(bool(fields.get(key)), f"no {key}")
    f.check(fields.get("Maintainer") == f"{args.authors} <{args.contact}>",
            f"Maintainer {fields.get('Maintainer')!r}, configured {args.authors} <{args.contact}>")
    f.check(fields.get("Homepage") == (args.homepage or None),
            f"Homepage {fields.get('Homepage')!r}, configured {args.homepage!r}")
    members = run(["ar", "t", deb], check=True).stdout.split()
    f.check(members[0] == "debian-binary" and members[-1] == "data.tar.xz", f"the .deb holds {members}: no data.tar.xz")
    description = fields.get("Description", "").split("\n")
    f.check(len(description) > 1 and description[0].strip() != "", "Description lacks a synopsis or a long text")

    depends = parse_depends(fields.get("Depends", ""))
    declared = {name for clause in depends for name, _, _ in clause}
    for clause in depends:
        f.check(any(satisfied(a) for a in clause), f"Depends clause {clause} is not met by any installed package")

    with tempfile.TemporaryDirectory() as tmp:
        extract(deb, tmp)
        for name, path in needed_libraries(os.path.join(tmp, BINARY)).items():
            if not f.check(path is not None, f"{name} does not resolve"):
                continue
            pkg = owner(path)
            f.check(pkg in declared, f"{name} comes from {pkg}, which Depends does not list")
    f.finish()


def cmd_deb_contents(args):
    deb = the_deb(args.out)
    listing = run(["dpkg-deb", "-c", deb], check=True).stdout
    print(listing)
    f = Failures()
    files = {}
    for line in listing.splitlines():
        perms, owners, _size, _date, _time, path = line.split(None, 5)
        path = path.split(" -> ")[0]
        f.check(owners == "root/root", f"{path} is owned by {owners}")
        if perms.startswith("d"):
            f.check(perms == "drwxr-xr-x", f"directory {path} has {perms}")
        else:
            files[os.path.normpath(path)] = perms
    for path in sorted(DEB_FILES - files.keys()):
        f.check(False, f"not in the package: {path}")
    for path in sorted(files.keys() - DEB_FILES):
        f.check(False, f"in the package but not expected: {path}")
    for path, perms in files.items():
        want = "-rwxr-xr-x" if path == BINARY else "-rw-r--r--"
        f.check(perms == want, f"{path} has {perms}, want {want}")

    with tempfile.TemporaryDirectory() as tmp:
        extract(deb, tmp)
        sections = run(["readelf", "-S", "-W", os.path.join(tmp, BINARY)], check=True).stdout
        leftovers = sorted(set(re.findall(r"\s(\.symtab|\.debug_\w+|\.comment)\s", sections)))
        f.check(not leftovers, f"{BINARY} is not stripped: {leftovers}")
        # The tree inside the package holds what the installation holds.
        check_tree(tmp, args, f, DEB_FILES)
    f.finish()


def cmd_deb_reproducible(args):
    """Built again, with and without SOURCE_DATE_EPOCH, under the umasks 0022 and 0002, the
    files' times and group permissions changed in between: the same bytes every time."""
    with open(the_deb(args.out), "rb") as fh:
        first = fh.read()
    f = Failures()
    env = {k: v for k, v in os.environ.items() if k != "SOURCE_DATE_EPOCH"}
    # The installed files' times come from the build tree; a second later they are others.
    # A tree built under umask 0002 has group-writable files.
    time.sleep(1.1)
    for name in os.listdir(args.touch):
        path = os.path.join(args.touch, name)
        os.utime(path)
        os.chmod(path, os.stat(path).st_mode | 0o020)
    for label, extra, umask in (("without SOURCE_DATE_EPOCH, umask 0022", {}, 0o022),
                                ("without SOURCE_DATE_EPOCH, umask 0002", {}, 0o002),
                                ("with SOURCE_DATE_EPOCH, umask 0022", {"SOURCE_DATE_EPOCH": args.epoch}, 0o022),
                                ("with SOURCE_DATE_EPOCH, umask 0002", {"SOURCE_DATE_EPOCH": args.epoch}, 0o002)):
        with tempfile.TemporaryDirectory() as out:
            result = run([args.cpack, "-G", "DEB", "-B", out, "--config", args.config], env={**env, **extra},
                         preexec_fn=lambda mask=umask: os.umask(mask))
            if not f.check(result.returncode == 0, f"cpack {label}: {result.stdout}{result.stderr}"):
                continue
            with open(the_deb(out), "rb") as fh:
                again = fh.read()
            f.check(again == first, f"a second build {label} differs from the first"
                    f" ({len(again)} against {len(first)} bytes)")
    f.finish()


def cmd_dist(args):
    """The source release made from two checkouts of the same commit, one under umask 0022
    and one under 0002 at another time: the same bytes; every tracked file in it under
    PACKAGE-VERSION/, in name order, owned by 0/0, dated at the release, 0644 or 0755, and
    no git metadata."""
    f = Failures()
    prefix = f"{PACKAGE}-{args.version}"
    with tempfile.TemporaryDirectory() as tmp:
        made = []
        for umask in (0o022, 0o002):
            checkout, out = os.path.join(tmp, f"checkout-{umask:04o}"), os.path.join(tmp, f"out-{umask:04o}")
            os.mkdir(out)
            mask = lambda m=umask: os.umask(m)  # noqa: E731
            run(["git", "clone", "--quiet", "--no-hardlinks", args.source, checkout], check=True, preexec_fn=mask)
            result = run([sys.executable, args.dist, checkout, prefix, args.epoch, out], preexec_fn=mask)
            if not f.check(result.returncode == 0, f"dist.py under umask {umask:04o}: {result.stderr}"):
                f.finish()
            with open(os.path.join(out, f"{prefix}.tar.xz"), "rb") as fh:
                made.append(fh.read())
            time.sleep(1.1)  # the second checkout's files a second younger
        f.check(made[0] == made[1], f"the release differs between umasks ({len(made[0])} against {len(made[1])} bytes)")
        tracked = run(["git", "-C", checkout, "ls-files"], check=True).stdout.split()
        with tarfile.open(fileobj=io.BytesIO(made[0]), mode="r:xz") as tar:
            members = tar.getmembers()
        names = [m.name for m in members]
        f.check(names == sorted(names), "the release's members are not in name order")
        files = {m.name.removeprefix(prefix + "/") for m in members if m.isfile()}
        want = {p for p in tracked if not os.path.basename(p).startswith(".git")}
        f.check(files == want, f"the release lacks {sorted(want - files)} and has {sorted(files - want)} besides")
        for m in members:
            f.check(m.name == prefix or m.name.startswith(prefix + "/"), f"{m.name} is outside {prefix}/")
            f.check(".git" not in m.name.split("/"), f"{m.name} is git metadata")
            f.check((m.uid, m.gid) == (0, 0), f"{m.name} is owned by {m.uid}/{m.gid}")
            f.check(m.mtime == int(args.epoch), f"{m.name} is dated {m.mtime}, not the release's {args.epoch}")
            f.check(m.mode in (0o644, 0o755), f"{m.name} has mode {m.mode:04o}")
            if m.isfile():
                executable = os.access(os.path.join(checkout, m.name.removeprefix(prefix + "/")), os.X_OK)
                f.check((m.mode == 0o755) == executable, f"{m.name} has mode {m.mode:04o}")
    f.finish()


def cmd_install_needs(args):
    """A tree configured but not built installs nothing and says what is missing; and a
    build of the program alone makes everything the install takes from the build tree."""
    f = Failures()
    with tempfile.TemporaryDirectory() as tmp:
        build, stage = os.path.join(tmp, "build"), os.path.join(tmp, "stage")
        os.mkdir(stage)
        run([args.cmake, "-S", args.source, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
             "-DINFUSOTTO_TESTS=OFF", "-DINFUSOTTO_BENCH=OFF"], check=True)
        result = run([args.cmake, "--install", build, "--prefix", "/usr"], env={**os.environ, "DESTDIR": stage})
        output = result.stdout + result.stderr
        print(output)
        f.check(result.returncode != 0, "cmake --install of an unbuilt tree succeeded")
        f.check("Nothing installed" in output and "infusotto.1.gz" in output,
                "the install does not say what is missing")
        f.check(not files_under(stage), f"an unbuilt tree installed {sorted(files_under(stage))}")
        # Every command the program's build runs, none run here.
        plan = run(["ninja", "-C", build, "-t", "commands", "infusotto"], check=True).stdout
        for step in ("-f -k infusotto.1", "-f -k changelog"):
            f.check(step in plan, f"building the infusotto target does not run gzip {step}")
    f.finish()


def cmd_lintian(args):
    deb = the_deb(args.out)
    # Every tag down to the pedantic ones; overridden tags are listed, and each override
    # in the package says why.
    result = run(["lintian", "--pedantic", "--display-info", "--show-overrides",
                  "--fail-on", "error,warning", deb])
    output = result.stdout + result.stderr
    print(output, end="")
    f = Failures()
    tags = [line for line in output.splitlines() if re.match(r"[EWIPX]: ", line)]
    f.check(not tags, f"lintian reports {len(tags)} tag(s)")
    f.check(result.returncode == 0, f"lintian exited with {result.returncode}")
    f.finish()


def cmd_hardening(args):
    f = Failures()
    with tempfile.TemporaryDirectory() as tmp:
        extract(the_deb(args.out), tmp)
        binary = os.path.join(tmp, BINARY)
        # Control-flow protection is not in bookworm's default set.
        # Fortified calls are counted from the build below: the program has no call that
        # the C library could check at run time, so the binary cannot show one.
        result = run(["hardening-check", "--nofortify", "--nocfprotection", binary])
        print(result.stdout, result.stderr, sep="")
        f.check(result.returncode == 0, "hardening-check finds a protection missing")
        dynamic = run(["readelf", "-d", "-l", "-W", binary], check=True).stdout
        f.check(re.search(r"\(FLAGS\)\s+BIND_NOW", dynamic) is not None, "no BIND_NOW")
        f.check(re.search(r"^\s*GNU_RELRO\s", dynamic, re.M) is not None, "no GNU_RELRO segment")
        f.check(re.search(r"\(FLAGS_1\)\s+Flags:.*\bPIE\b", dynamic) is not None, "not a PIE")
    with open(args.compile_commands) as fh:
        commands = json.load(fh)
    for flag in ("-D_FORTIFY_SOURCE=2", "-O2", "-fstack-protector-strong", "-Werror=format-security"):
        missing = [c["file"] for c in commands if flag not in c.get("command", " ".join(c.get("arguments", [])))]
        f.check(not missing, f"{len(missing)} of {len(commands)} sources built without {flag}: {missing[:3]}")
    f.finish()


# ---- the program starts ------------------------------------------------------------

class Xvfb:
    def __enter__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-screen", "0", "1280x1024x24"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as r:
            number = r.readline().strip()
        if not number:
            self.process.kill()
            sys.exit("FAIL: Xvfb did not start")
        self.display = ":" + number
        return self

    def __exit__(self, *exc):
        self.process.terminate()
        self.process.wait()


def loaded_qt_plugins(pid):
    with open(f"/proc/{pid}/maps") as maps:
        paths = {line.split()[-1] for line in maps if "/plugins/" in line and ".so" in line}
    return sorted(p for p in paths if "/qt6/plugins/" in p)


def cmd_starts(args):
    root = args.root
    temporary = None
    if args.deb:
        temporary = tempfile.TemporaryDirectory()
        root = temporary.name
        extract(the_deb(args.deb), root)
    f = Failures()
    entry = read_desktop_entry(os.path.join(root, DESKTOP))
    program = os.path.join(root, "usr/bin", exec_program(entry))
    # A private home, so that nothing the program or Qt may write lands in the caller's.
    home = tempfile.TemporaryDirectory()
    private = {"HOME": home.name}
    for var, sub in (("XDG_CONFIG_HOME", ".config"), ("XDG_DATA_HOME", ".local/share"),
                     ("XDG_CACHE_HOME", ".cache"), ("XDG_STATE_HOME", ".local/state"), ("XDG_RUNTIME_DIR", "run")):
        private[var] = os.path.join(home.name, sub)
        os.makedirs(private[var], mode=0o700)
    with Xvfb() as x:
        env = {**os.environ, **private, "DISPLAY": x.display, "QT_QPA_PLATFORM": "xcb"}
        proc = subprocess.Popen([program], env=env)
        try:
            found = run(["timeout", "30", "xdotool", "search", "--sync", "--onlyvisible",
                         "--name", f"^{re.escape(entry.get('Name', ''))}$"], env=env)
            windows = found.stdout.split()
            if f.check(bool(windows), f"no window titled {entry.get('Name')!r} mapped"):
                wm_class = run(["xprop", "-id", windows[0], "WM_CLASS"], env=env).stdout
                classes = re.findall(r'"([^"]*)"', wm_class)
                f.check(len(classes) == 2 and classes[1] == entry.get("StartupWMClass"),
                        f"StartupWMClass={entry.get('StartupWMClass')!r}, the window's WM_CLASS is {classes}")
                if args.deb:
                    # The photos are drawn by now: the JPEG reader is loaded with the xcb plugin.
                    time.sleep(1)
                    declared = {n for c in parse_depends(control_fields(the_deb(args.deb)).get("Depends", ""))
                                for n, _, _ in c}
                    plugins = loaded_qt_plugins(proc.pid)
                    print("Qt plugins loaded:", *plugins, sep="\n  ")
                    f.check(any("/platforms/" in p for p in plugins), "no platform plugin loaded")
                    for p in plugins:
                        pkg = owner(p)
                        f.check(pkg in declared, f"plugin {p} comes from {pkg}, which Depends does not list")
            f.check(proc.poll() is None, f"the program ended with {proc.returncode}")
        finally:
            proc.terminate()
            proc.wait()
    if temporary:
        temporary.cleanup()
    home.cleanup()
    f.finish()


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    sub = parser.add_subparsers(dest="command", required=True)
    p = sub.add_parser("install")
    for a in ("--cmake", "--build", "--root"):
        p.add_argument(a, required=True)
    p.set_defaults(func=cmd_install)
    # Who the package names and where the project lives, as configured.
    identity = argparse.ArgumentParser(add_help=False)
    for a in ("--version", "--authors", "--contact", "--license", "--source"):
        identity.add_argument(a, required=True)
    for a in ("--homepage", "--bugs", "--screenshots"):
        identity.add_argument(a, default="")
    p = sub.add_parser("tree", parents=[identity]); p.add_argument("--root", required=True)
    p.set_defaults(func=cmd_tree)
    for name, func in (("desktop-validate", cmd_desktop_validate), ("appstream-validate", cmd_appstream_validate)):
        p = sub.add_parser(name); p.add_argument("--root", required=True)
        p.set_defaults(func=func)
    p = sub.add_parser("appstream-addresses"); p.add_argument("--root", required=True)
    for a in ("--cmake", "--script", "--template", "--source"):
        p.add_argument(a, required=True)
    p.set_defaults(func=cmd_appstream_addresses)
    p = sub.add_parser("deb-build")
    for a in ("--cpack", "--config", "--out"):
        p.add_argument(a, required=True)
    p.set_defaults(func=cmd_deb_build)
    for name, func in (("deb-control", cmd_deb_control), ("deb-contents", cmd_deb_contents)):
        p = sub.add_parser(name, parents=[identity]); p.add_argument("--out", required=True)
        p.set_defaults(func=func)
    p = sub.add_parser("dist")
    for a in ("--source", "--dist", "--version", "--epoch"):
        p.add_argument(a, required=True)
    p.set_defaults(func=cmd_dist)
    p = sub.add_parser("deb-reproducible")
    for a in ("--cpack", "--config", "--out", "--epoch", "--touch"):
        p.add_argument(a, required=True)
    p.set_defaults(func=cmd_deb_reproducible)
    p = sub.add_parser("install-needs")
    for a in ("--cmake", "--source"):
        p.add_argument(a, required=True)
    p.set_defaults(func=cmd_install_needs)
    p = sub.add_parser("lintian"); p.add_argument("--out", required=True)
    p.set_defaults(func=cmd_lintian)
    p = sub.add_parser("hardening"); p.add_argument("--out", required=True)
    p.add_argument("--compile-commands", required=True)
    p.set_defaults(func=cmd_hardening)
    p = sub.add_parser("manual"); p.add_argument("--root", required=True)
    p.set_defaults(func=cmd_manual)
    p = sub.add_parser("icons"); p.add_argument("--root", required=True)
    p.add_argument("--side-by-side", required=True)
    p.set_defaults(func=cmd_icons)
    p = sub.add_parser("starts")
    group = p.add_mutually_exclusive_group(required=True)
    group.add_argument("--root"); group.add_argument("--deb")
    p.set_defaults(func=cmd_starts)
    args = parser.parse_args()
    args.func(args)


if __name__ == "__main__":
    main()
