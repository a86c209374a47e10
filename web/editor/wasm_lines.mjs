// Source lines of a module's code, from the DWARF 4 line table (.debug_line) that an edit's
// units are compiled with: which file and line of ours a code offset of the module (as a trap's
// stack gives it) was compiled from.

// The unsigned and signed LEB128 at `at` in `bytes`: [value, next offset].
function leb(bytes, at, signed) {
  let value = 0;
  let shift = 0;
  let byte;
  do {
    byte = bytes[at++];
    value += (byte & 0x7f) * 2 ** shift;
    shift += 7;
  } while (byte & 0x80);
  if (signed && byte & 0x40) value -= 2 ** shift;
  return [value, at];
}

const uleb = (bytes, at) => leb(bytes, at, false);
const sleb = (bytes, at) => leb(bytes, at, true);

function cString(bytes, at) {
  let end = at;
  while (bytes[end] !== 0) end++;
  return [new TextDecoder().decode(bytes.subarray(at, end)), end + 1];
}

// The module's sections: { codeStart (the Code section's contents), debugLine (its bytes) }.
function sections(bytes) {
  let at = 8;  // past the magic number and the version
  const found = { codeStart: null, debugLine: null };
  while (at < bytes.length) {
    const id = bytes[at];
    const [size, start] = uleb(bytes, at + 1);
    if (id === 10) found.codeStart = start;
    if (id === 0) {
      const [nameLength, nameAt] = uleb(bytes, start);
      const name = new TextDecoder().decode(bytes.subarray(nameAt, nameAt + nameLength));
      if (name === ".debug_line") found.debugLine = bytes.subarray(nameAt + nameLength, start + size);
    }
    at = start + size;
  }
  return found;
}

// Every row of every line program in a DWARF 4 .debug_line: [{ address, file, line, end }].
function rowsOf(table) {
  const rows = [];
  const view = new DataView(table.buffer, table.byteOffset, table.byteLength);
  let unit = 0;
  while (unit + 4 <= table.length) {
    const length = view.getUint32(unit, true);
    const end = unit + 4 + length;
    const version = view.getUint16(unit + 4, true);
    if (version !== 4 && version !== 3 && version !== 2) return rows;  // only the forms we compile with
    const headerLength = view.getUint32(unit + 6, true);
    let at = unit + 10;
    const programStart = at + headerLength;
    const minLength = table[at++];
    if (version >= 4) at++;  // maximum operations per instruction
    const defaultIsStmt = table[at++];
    const lineBase = view.getInt8(at++);
    const lineRange = table[at++];
    const opcodeBase = table[at++];
    const lengths = [0, ...table.subarray(at, at + opcodeBase - 1)];
    at += opcodeBase - 1;
    const directories = [""];
    for (let name; ([name, at] = cString(table, at)), name !== "";) directories.push(name);
    const files = [null];
    for (let name; ([name, at] = cString(table, at)), name !== "";) {
      let directory;
      [directory, at] = uleb(table, at);
      [, at] = uleb(table, at);  // the file's time
      [, at] = uleb(table, at);  // and size
      files.push(name.startsWith("/") || !directories[directory] ? name : `${directories[directory]}/${name}`);
    }
    at = programStart;
    let state = { address: 0, file: 1, line: 1, isStmt: defaultIsStmt };
    const row = () => rows.push({ address: state.address, file: files[state.file], line: state.line, end: false });
    while (at < end) {
      const opcode = table[at++];
      if (opcode >= opcodeBase) {
        const adjusted = opcode - opcodeBase;
        state.address += Math.floor(adjusted / lineRange) * minLength;
        state.line += lineBase + (adjusted % lineRange);
        row();
      } else if (opcode === 0) {
        let size;
        [size, at] = uleb(table, at);
        const sub = table[at];
        if (sub === 1) {  // the end of a sequence
          rows.push({ address: state.address, file: null, line: 0, end: true });
          state = { address: 0, file: 1, line: 1, isStmt: defaultIsStmt };
        } else if (sub === 2) {
          state.address = view.getUint32(at + 1, true);
        }
        at += size;
      } else if (opcode === 1) {
        row();
      } else if (opcode === 2) {
        let advance;
        [advance, at] = uleb(table, at);
        state.address += advance * minLength;
      } else if (opcode === 3) {
        let advance;
        [advance, at] = sleb(table, at);
        state.line += advance;
      } else if (opcode === 4) {
        [state.file, at] = uleb(table, at);
      } else if (opcode === 8) {
        state.address += Math.floor((255 - opcodeBase) / lineRange) * minLength;
      } else if (opcode === 9) {
        state.address += view.getUint16(at, true);
        at += 2;
      } else {
        for (let i = 0; i < lengths[opcode]; i++) [, at] = uleb(table, at);  // column, is_stmt and the rest
      }
    }
    unit = end;
  }
  return rows;
}

// A lookup for the module `bytes`: offset (in the module, as a stack gives it) -> { file, line },
// or null where no line is known (a unit compiled without the table, or a module without one).
export function lineLookup(bytes) {
  const { codeStart, debugLine } = sections(bytes);
  if (codeStart === null || debugLine === null) return () => null;
  const rows = rowsOf(debugLine);
  return (offset) => {
    const address = offset - codeStart;
    let best = null;
    for (let i = 0; i + 1 < rows.length; i++) {
      const here = rows[i];
      if (here.end || here.address > address || rows[i + 1].address <= address) continue;
      if (!best || here.address >= best.address) best = here;
    }
    return best && best.file ? { file: best.file, line: best.line } : null;
  };
}
