#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Fails unless every code example of the reference manual reads in the built HTML as in its
source: the code spans (`...`) and blocks (|[ ... ]|) of the headers' doc comments, the code of
the Markdown pages, and the literal, code, programlisting and screen elements of the DocBook
chapters, with the files they include. gtk-doc rewrites some text on the way (an "@" starts a
parameter reference, "<" in a code span is escaped twice), so a distorted example is one that
no code or pre element of the HTML holds.

In the prose of a doc comment it also refuses what gtk-doc would distort: an "@name" that is no
parameter of the symbol (write "\\@name", or put the example in a code span), and a backslash
before a quote, which the page would show.

Usage: check_examples.py HTML_DIR WORK_DIR SOURCE...
  SOURCE: a header (*.h), a Markdown page (*.md) or a DocBook chapter (*.xml) of WORK_DIR.
"""
import html
import html.parser
import os
import re
import sys


def fold(text):
    return " ".join(text.split())


class CodeText(html.parser.HTMLParser):
    """The text of every code and pre element of a page, nested ones included."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.open = []
        self.texts = []

    def handle_starttag(self, tag, attrs):
        if tag in ("code", "pre"):
            self.open.append([])

    def handle_endtag(self, tag):
        if tag in ("code", "pre") and self.open:
            text = "".join(self.open.pop())
            self.texts.append(text)
            if self.open:
                self.open[-1].append(text)

    def handle_data(self, data):
        if self.open:
            self.open[-1].append(data)


def rendered(html_dir):
    inline, blocks = set(), set()
    for name in sorted(os.listdir(html_dir)):
        if name.endswith(".html"):
            parser = CodeText()
            with open(os.path.join(html_dir, name), encoding="utf-8") as f:
                parser.feed(f.read())
            for text in parser.texts:
                inline.add(fold(text))
                blocks.add(text.strip("\n"))
    return inline, blocks


def doc_comments(path):
    """(symbol, parameters, lines) of each /** ... */ comment, without the leading " * "."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    for match in re.finditer(r"/\*\*\n(.*?)\*/", text, re.S):
        lines = [re.sub(r"^ ?\* ?", "", line) for line in match.group(1).splitlines()]
        symbol = lines[0].rstrip(":") if lines else ""
        parameters = {m.group(1) for line in lines if (m := re.match(r"@(\w+):", line))}
        yield symbol, parameters, lines


def header_examples(path, problems):
    examples = []
    for symbol, parameters, lines in doc_comments(path):
        body = "\n".join(lines[1:])
        for block in re.finditer(r"\|\[(?:<!--[^>]*-->)?\n?(.*?)\]\|", body, re.S):
            examples.append(("block", block.group(1).strip("\n"), f"{path}: {symbol}"))
        prose = re.sub(r"\|\[.*?\]\|", " ", body, flags=re.S)
        for span in re.finditer(r"`([^`]+)`", prose):
            examples.append(("inline", span.group(1), f"{path}: {symbol}"))
        prose = re.sub(r"`[^`]+`", " ", prose)
        # Tag lines such as "@section_id:" and "@filter:" introduce, they are not references.
        prose = re.sub(r"(^|\n)@\w+:", "\n", prose)
        for ref in re.finditer(r"(?<![\\\w])@(\w+)", prose):
            if ref.group(1) not in parameters:
                problems.append(f"{path}: {symbol}: \"@{ref.group(1)}\" names no parameter, and "
                                "gtk-doc would show it as one: write \\@ or use a code span")
        if '\\"' in prose:
            problems.append(f"{path}: {symbol}: a backslash before a quote in the prose shows "
                            "on the page; write the example in a code span without it")
    return examples


def markdown_examples(path):
    examples = []
    with open(path, encoding="utf-8") as f:
        text = f.read()
    for block in re.finditer(r"^```[^\n]*\n(.*?)^```$", text, re.S | re.M):
        examples.append(("block", block.group(1).strip("\n"), path))
    prose = re.sub(r"^```.*?^```$", " ", text, flags=re.S | re.M)
    for span in re.finditer(r"`([^`]+)`", prose):
        examples.append(("inline", span.group(1), path))
    return examples


def docbook_examples(path):
    examples = []
    with open(path, encoding="utf-8") as f:
        text = f.read()
    text = re.sub(r"<!--.*?-->", " ", text, flags=re.S)

    def included(match):
        href = re.search(r'href="([^"]*)"', match.group(0)).group(1)
        with open(os.path.join(os.path.dirname(path), href), encoding="utf-8") as f:
            return html.escape(f.read(), quote=False)

    text = re.sub(r'<xi:include\s[^>]*parse="text"[^>]*/>', included, text)
    for element in re.finditer(r"<(literal|code|programlisting|screen)\b[^>]*>(.*?)</\1>", text,
                               re.S):
        content = html.unescape(re.sub(r"<[^>]*>", "", element.group(2)))
        kind = "block" if element.group(1) in ("programlisting", "screen") else "inline"
        examples.append((kind, content.strip("\n") if kind == "block" else content, path))
    return examples


def main(html_dir, work_dir, sources):
    inline, blocks = rendered(html_dir)
    problems = []
    examples = []
    for source in sources:
        if source.endswith(".h"):
            examples += header_examples(source, problems)
        elif source.endswith(".md"):
            examples += markdown_examples(source)
        else:
            examples += docbook_examples(os.path.join(work_dir, source))
    for kind, text, where in examples:
        if (fold(text) not in inline) if kind == "inline" else (text not in blocks):
            problems.append(f"{where}: the manual shows no code that reads\n    {text}")
    if not examples:
        problems.append("no code example found in the sources")
    if problems:
        sys.exit("\n".join(problems))
    print(f"{len(examples)} code examples, each in the manual as in its source")


if __name__ == "__main__":
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2], sys.argv[3:])
