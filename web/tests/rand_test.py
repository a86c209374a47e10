"""The web platform's rand against this machine's GNU C library: the same values, unseeded and
after srand(n) for a table of seeds (0, 1, small, large and beyond 2^31), called natively through
ctypes and from the WebAssembly module under Node.js's WASI.

usage: rand_test.py <rand_values.wasm> <node>
"""

import ctypes
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "tools"))
from checklist import Checks  # noqa: E402

COUNT = 5000  # values per sequence, as rand_values prints them
SEEDS = [0, 1, 2, 42, 12345, 2**31 - 1, 2**31, 2**32 - 1]  # srand arguments, as unsigned int
RUN_WASI = """
import { WASI } from "node:wasi";
import fs from "node:fs";
const wasi = new WASI({ version: "preview1", args: ["rand_values", ...process.argv.slice(2)] });
const module = await WebAssembly.compile(fs.readFileSync(process.argv[1]));
wasi.start(await WebAssembly.instantiate(module, { wasi_snapshot_preview1: wasi.wasiImport }));
"""


def glibc_values():
    libc = ctypes.CDLL("libc.so.6")
    libc.srand.argtypes = [ctypes.c_uint]
    # The process's own generator may have been used already: glibc's unseeded start is srand(1).
    sequences = {"unseeded": None}
    for seed in [None, *SEEDS]:
        libc.srand(1 if seed is None else seed)
        sequences["unseeded" if seed is None else f"srand({seed})"] = [libc.rand() for _ in range(COUNT)]
    return sequences


def main():
    wasm, node = sys.argv[1:3]
    check = Checks("rand", name_each=True)
    output = subprocess.run([node, "--no-warnings", "--input-type=module", "-e", RUN_WASI, "--", wasm,
                             *map(str, SEEDS)], check=True, capture_output=True, text=True).stdout.split()
    values = [int(value) for value in output]
    for index, (name, expected) in enumerate(glibc_values().items()):
        ours = values[index * COUNT:(index + 1) * COUNT]
        first = next((i for i, (a, b) in enumerate(zip(ours, expected)) if a != b), None)
        check(ours == expected, f"{name}: the first {COUNT} values are glibc's"
              + ("" if first is None else f" (value {first}: {ours[first] if first < len(ours) else None} against {expected[first]})"))
    return check.result()


if __name__ == "__main__":
    sys.exit(main())
