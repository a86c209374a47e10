"""Reading callgrind's output files for our benchmarks: each line with its compressed names
("(id) name" the first time, "(id)" after) written out, so a reader sees whole names only."""

import re

# The name table each key's compressed names belong to: callee lines share their caller's tables.
TABLES = {
    "ob": "ob", "cob": "ob",
    "fn": "fn", "cfn": "fn",
    "fl": "fl", "fi": "fl", "fe": "fl", "cfi": "fl", "cfl": "fl",
}  # fmt: skip
COMPRESSED = re.compile(r"\((\d+)\)(?: (.*))?")


def lines(path):
    """Yields (key, value, line) for every line of a callgrind output file: the key and value of
    a "key=value" line, a compressed name in value replaced by the name ("???" if never given);
    for a cost line, key is the whole line and value empty."""
    names = {}  # (table, id) -> name
    with open(path) as f:
        for line in f:
            key, _, value = line.rstrip("\n").partition("=")
            table = TABLES.get(key)
            if table is not None:
                match = COMPRESSED.match(value)
                if match:
                    ident = (table, match.group(1))
                    if match.group(2) is not None:
                        names[ident] = match.group(2)
                    value = names.get(ident, "???")
            yield key, value, line
