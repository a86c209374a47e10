"""The web part's facts, each kept once in web/facts.json (web/facts.mjs says what each means)."""

import json
import os

with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "facts.json"), encoding="utf-8") as _file:
    FACTS = json.load(_file)

STEP_MS = FACTS["step_ms"]
WINDOW = tuple(FACTS["window"])
SPEEDS = tuple(FACTS["speeds"])
MEMORY_LIMIT_MIB = FACTS["memory_mib"]
COMPILER_DIR = FACTS["compiler"]
