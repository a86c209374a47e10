// The running program's pool written out as JSON, for the frame tap: found through the program's
// own symbol table (runningPool, set by the frame's runDemo), read with the pool's description.
//
//   {"frame": 241, "count": 100, "recordSize": 36,
//    "fields": [{"name": "launchX", "offset": 0, "type": "float", "unit": "units", "role": 0}, ...],
//    "records": [[0.866025388, ...], ...]}
//
// Floats are written with 9 significant digits and doubles with 17, so each reads back exactly.
#pragma once

// Writes the pool after frame `frame` to `path`; false when the program's symbol table has no
// pool view (a stripped program) or the file cannot be written.
bool writePoolDump(const char* path, long frame);
