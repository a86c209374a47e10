"""The marked sections of our Markdown documents: each script that measures something rewrites only
its own part of a page, between <!-- tag --> and <!-- /tag -->, and keeps everything else."""

import re


def replace_section(text, tag, body):
    """Puts body between <!-- tag --> and <!-- /tag --> in text, or at its end if they are missing."""
    section = f"<!-- {tag} -->\n{body}\n<!-- /{tag} -->"
    pattern = re.compile(rf"<!-- {re.escape(tag)} -->.*?<!-- /{re.escape(tag)} -->", re.S)
    if pattern.search(text):
        return pattern.sub(lambda _match: section, text)
    return text.rstrip("\n") + "\n\n" + section + "\n"


def write_section(path, tag, body):
    """Rewrites the section `tag` of the Markdown file at path with body (a new file starts as a
    page of benchmarks)."""
    try:
        with open(path, encoding="utf-8") as file:
            text = file.read()
    except FileNotFoundError:
        text = "# Benchmarks\n"
    with open(path, "w", encoding="utf-8") as file:
        file.write(replace_section(text, tag, body))
