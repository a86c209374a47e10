// The web part's facts, each kept once in web/facts.json (read by the Python build and by CMake too):
//   step_ms     ms the clock moves per frame on a fixed step: stepped, sought and linked frames, the gallery's
//   window      the GLUT window's size in CSS pixels, as every program asks for it
//   speeds      the speeds a program may run at: frames per refresh, or the clock's rate
//   memory_mib  the memory every web program is linked to at most
//   compiler    the folder of the site that serves the page's compiler (clang and lld, their files)
import facts from "./facts.json" with { type: "json" };

export const STEP_MS = facts.step_ms;
export const WINDOW = Object.freeze([...facts.window]);
export const SPEEDS = Object.freeze([...facts.speeds]);
export const MEMORY_LIMIT_MIB = facts.memory_mib;
export const COMPILER_DIR = facts.compiler;
