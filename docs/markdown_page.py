#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Turns a Markdown page of docs/ into a page of the reference manual (a DocBook refentry),
with gtk-doc's own Markdown converter, so that the page is written once and reads the same on
both. The first line, "# Title", is the page's title; "##" headings are its sections.
gtk-doc's Markdown marks code blocks with |[ and ]| rather than fences, and has no emphasis.

Usage: markdown_page.py GTKDOC_MKDB PAGE.md OUT.xml ID PURPOSE
"""
import os
import sys
from xml.sax.saxutils import escape


def import_converter(gtkdoc_mkdb):
    # gtkdoc-mkdb finds its modules in <prefix>/share/gtk-doc/python; so does this.
    prefix = os.path.dirname(os.path.dirname(os.path.realpath(gtkdoc_mkdb)))
    sys.path.append(os.path.join(prefix, "share", "gtk-doc", "python"))
    from gtkdoc import md_to_db
    md_to_db.Init()
    return md_to_db


def main(gtkdoc_mkdb, page, out, page_id, purpose):
    with open(page, encoding="utf-8") as f:
        lines = f.read().splitlines()
    if not lines or not lines[0].startswith("# "):
        sys.exit(f"{page}: the first line must be the title, '# Title'")
    title = lines[0][2:].strip()
    body = []
    in_code = False
    for line in lines[1:]:
        if line.startswith("```"):
            # A fence's language ("```c") becomes the block's, for gtk-doc's highlighting.
            language = line[3:].strip()
            if in_code:
                line = "]|"
            elif language:
                line = f'|[<!-- language="{language}" -->'
            else:
                line = "|["
            in_code = not in_code
        elif not in_code and line.startswith("## "):
            line = line[1:]  # one level below the page's title
        body.append(line)
    docbook = import_converter(gtkdoc_mkdb).MarkDownParse("\n".join(body), page_id)
    with open(out, "w", encoding="utf-8") as f:
        f.write(f"""<?xml version="1.0"?>
<!DOCTYPE refentry PUBLIC "-//OASIS//DTD DocBook XML V4.3//EN"
               "http://www.oasis-open.org/docbook/xml/4.3/docbookx.dtd">
<!-- Generated from {escape(os.path.basename(page))}; edit that file. -->
<refentry id="{page_id}">
<refmeta><refentrytitle>{escape(title)}</refentrytitle><manvolnum>3</manvolnum></refmeta>
<refnamediv><refname>{escape(title)}</refname><refpurpose>{escape(purpose)}</refpurpose></refnamediv>
<refsect1 id="{page_id}.description"><title>Description</title>
{docbook}
</refsect1>
</refentry>
""")


if __name__ == "__main__":
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    main(*sys.argv[1:])
