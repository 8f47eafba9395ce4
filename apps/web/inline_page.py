#!/usr/bin/env python3
"""Builds export-template.html: the page of the given folder with its scripts, style and
pictures inlined, so that it runs from disk alone, and with the two places an exported
program fills in: the title (<!--ORV-TITLE-->) and the bundle (<!--ORV-BUNDLE-->)."""
import base64
import re
import sys
from pathlib import Path


def main() -> int:
    folder, target = Path(sys.argv[1]), Path(sys.argv[2])
    page = (folder / "index.html").read_text(encoding="utf-8")

    def script(match: re.Match) -> str:
        code = (folder / match.group(1)).read_text(encoding="utf-8")
        # No "</script" may end the element early; inside scripts "<\/" means the same.
        code = code.replace("</script", "<\\/script")
        return "<script>" + code + "</script>"

    def style(match: re.Match) -> str:
        return "<style>" + (folder / match.group(1)).read_text(encoding="utf-8") + "</style>"

    def picture(match: re.Match) -> str:
        data = base64.b64encode((folder / match.group(2)).read_bytes()).decode("ascii")
        return match.group(1) + "data:image/png;base64," + data + match.group(3)

    page = re.sub(r'<script src="([^"]+)"></script>', script, page)
    page = re.sub(r'<link rel="stylesheet" href="([^"]+)">', style, page)
    page = re.sub(r'(src=")([^":]+\.png)(")', picture, page)
    page = re.sub(r"<title>[^<]*</title>", "<title><!--ORV-TITLE--></title>", page, count=1)
    page = re.sub(r'(<h1 id="title">)[^<]*(</h1>)', r"\1<!--ORV-TITLE-->\2", page, count=1)
    page = page.replace("<!--bundle-->", "<!--ORV-BUNDLE-->", 1)
    if page.count("<!--ORV-TITLE-->") != 2 or page.count("<!--ORV-BUNDLE-->") != 1:
        print("inline_page.py: the page lacks its title or bundle place", file=sys.stderr)
        return 1
    target.write_text(page, encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
