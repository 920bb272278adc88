#!/usr/bin/python3
"""The AppStream <releases> of NEWS: each section "Infusotto VERSION (YYYY-MM-DD)", underlined,
becomes a release whose description holds its paragraphs and its "*" lists, newest first as
NEWS has them.

    news_releases.py NEWS > releases.xml   (indented to sit in the metainfo's <component>)
"""
import re
import sys
from xml.sax.saxutils import escape

HEADING = re.compile(r"^Infusotto (\S+) \((\d{4}-\d{2}-\d{2})\)\n=+\n", re.M)


def blocks(body: str):
    """Paragraphs as ("p", text) and lists as ("ul", [items]), lines joined."""
    for chunk in re.split(r"\n\s*\n", body.strip()):
        if chunk.startswith("* "):
            yield "ul", [" ".join(item.split()) for item in re.split(r"^\* ", chunk, flags=re.M) if item.strip()]
        else:
            yield "p", " ".join(chunk.split())


def releases(news: str) -> str:
    headings = list(HEADING.finditer(news))
    if not headings:
        sys.exit("NEWS holds no section 'Infusotto VERSION (YYYY-MM-DD)'")
    out = ["  <releases>"]
    for i, heading in enumerate(headings):
        body = news[heading.end():headings[i + 1].start() if i + 1 < len(headings) else len(news)]
        out.append(f'    <release version="{heading[1]}" date="{heading[2]}">')
        out.append("      <description>")
        for kind, content in blocks(body):
            if kind == "p":
                out.append(f"        <p>{escape(content)}</p>")
            else:
                out.append("        <ul>")
                out.extend(f"          <li>{escape(item)}</li>" for item in content)
                out.append("        </ul>")
        out.append("      </description>")
        out.append("    </release>")
    out.append("  </releases>")
    return "\n".join(out)


if __name__ == "__main__":
    with open(sys.argv[1], encoding="utf-8") as f:
        sys.stdout.write(releases(f.read()) + "\n")
