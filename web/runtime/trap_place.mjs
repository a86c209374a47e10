// Where a program's trap happened, read from the error's stack: the functions of the program the
// trap passed through, innermost first, by the names of the module's name section (a module
// built without one shows only numbered functions, and no place is given).
//
// The C and C++ libraries' own functions (abort, operator new, malloc, ...) are left out, so an
// abort or a failed allocation is put where the program's own code called it.

// A frame of a WebAssembly function in V8's stack text: "    at NAME (wasm://wasm/ID:wasm-function[N]:0xOFFSET)".
const WASM_FRAME = /^\s*at (.+) \(wasm:\/\/wasm\/[^)]*:wasm-function\[\d+\]:0x([0-9a-f]+)\)$/;
const NUMBERED = /^(\$?f\d+|wasm-function\[\d+\])$/;  // a function the module gave no name
// The C and C++ libraries' functions, and the runtime's own entries (runtimeDisplay, ...).
const LIBRARY = /^(runtime[A-Z_]|abort|_Exit|exit|_start|__|std::|operator new|operator delete|malloc|calloc|realloc|free|dlmalloc|dlfree|sbrk|memcpy|memset|memmove|strlen|printf|fprintf|vfprintf|puts|fputs|fwrite|out|pad|fmt_|pop_arg|wcrtomb|\(anonymous namespace\)::(dlmalloc|sys_alloc))/;

// A function's name as a reader knows it: without the anonymous namespace's prefix.
function plain(name) {
  return name.replaceAll("(anonymous namespace)::", "").replace(/^[\w.-]+\.wasm\./, "");
}

// The program's own functions on the trap's stack, innermost first (at most `count`), each
// { name, offset } with the offset in the module of the code it was at; [] when the module has no names.
export function trapPlaces(error, count = 3) {
  const lines = String(error?.stack ?? "").split("\n");
  const places = [];
  for (const line of lines) {
    const match = WASM_FRAME.exec(line);
    if (!match) continue;
    const name = plain(match[1]);
    if (NUMBERED.test(name) || LIBRARY.test(name)) continue;
    places.push({ name, offset: Number.parseInt(match[2], 16) });
    if (places.length === count) break;
  }
  return places;
}
