"""Writes the GL and GLU headers of programs built through the immediate-mode layer: the system's
<GL/gl.h> and <GL/glu.h> with every type and constant, but the prototypes of only the calls the
layer defines, so that a program calling anything else does not compile.

usage: make_headers.py SYSTEM_INCLUDE_DIR OUTPUT_DIR LAYER_SOURCE...
"""

import os
import re
import sys

# A definition in one of the layer's sources: a return type at the start of a line, then the GL name.
DEFINITION = re.compile(r"^(?:const GLubyte\*|GLboolean|GLenum|void) (glu?[A-Z]\w*)\(", re.M)
# A prototype in the system's headers, which may run over several lines.
PROTOTYPE = re.compile(r"^GLAPI\b[^;]*?\b(glu?[A-Z]\w*)\s*\([^;]*\);[^\n]*\n", re.M | re.S)


def taken(layer_sources):
    names = set()
    for source in layer_sources:
        with open(source) as f:
            names |= set(DEFINITION.findall(f.read()))
    return names


def keep_only(header, names, note):
    """The header with every prototype removed but those of `names`; the names it kept."""
    kept = set()

    def replace(match):
        if match.group(1) in names:
            kept.add(match.group(1))
            return match.group(0)
        return ""

    text = PROTOTYPE.sub(replace, header)
    return f"/* {note} */\n" + text, kept


def main():
    system_dir, output_dir, *layer_sources = sys.argv[1:]
    names = taken(layer_sources)
    os.makedirs(os.path.join(output_dir, "GL"), exist_ok=True)
    note = ("Generated from the system's header for programs built through portable-gl: the calls it "
            "declares are exactly those the layer takes.")
    all_kept = set()
    for header in ("gl.h", "glu.h"):
        with open(os.path.join(system_dir, "GL", header)) as f:
            text, kept = keep_only(f.read(), names, note)
        all_kept |= kept
        out = os.path.join(output_dir, "GL", header)
        previous = open(out).read() if os.path.exists(out) else None
        if previous != text:
            with open(out, "w") as f:
                f.write(text)
    missing = sorted(names - all_kept)
    if missing:
        sys.exit(f"make_headers.py: the system's headers declare no {', '.join(missing)}")


if __name__ == "__main__":
    main()
