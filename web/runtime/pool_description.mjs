// The pool description a program exports (runtime_pool, web/runtime/inspect.cpp: the layout its
// static_asserts pin), read from the module's memory as untrusted input: an edit can make it say
// anything, so every part is checked against the bounds below and the memory's size before
// anything it points to is read, and what is wrong is said in words. The inspector (inspect.mjs)
// reads the pool through it.
const FIELD_TYPES = { 1: "float", 2: "double", 3: "int", 4: "unsigned", 5: "bool" };
const RECORD_FIELD_BYTES = 20;  // name, offset, type, unit, role: five 32-bit words
export const LAUNCH_CLOCK = 1;  // a field's role: it restarts at every launch

const FIELD_BYTES = { float: 4, double: 8, int: 4, unsigned: 4, bool: 1 };
const DESCRIPTION_BYTES = 20;  // the PoolView: records, count, record size, fields, field count
// What the inspector reads of a description at most: the description is the program's, and an
// edit can make it say anything, so each part is checked against these and the module's memory.
const DESCRIPTION_BOUNDS = { records: 1_000_000, recordBytes: 4096, poolBytes: 16 << 20, fields: 64, nameBytes: 256 };

const figure = (n) => n.toLocaleString("en");

// The pool description at `where` in the module's memory, checked before anything it points to is
// read: { pool } (null when the program names no pool), or { problem } saying in words what is wrong.
export function readDescription(memory, where) {
  const size = memory.buffer.byteLength;
  const memoryWords = `the module's ${figure(size)} bytes of memory`;
  const inside = (at, length) => at >= 0 && length >= 0 && at + length <= size;
  if (!where) return { pool: null, problem: null };
  const base = where >>> 0;
  if (!inside(base, DESCRIPTION_BYTES)) return { pool: null, problem: `its description at address ${base} is past ${memoryWords}` };
  const view = new DataView(memory.buffer);
  const word = (at) => view.getUint32(at, true);
  const int = (at) => view.getInt32(at, true);
  const address = word(base);
  if (!address) return { pool: null, problem: null };
  const records = int(base + 4);
  const recordSize = int(base + 8);
  const fieldsAt = word(base + 12);
  const fieldCount = int(base + 16);
  const bounds = DESCRIPTION_BOUNDS;
  const fail = (problem) => ({ pool: null, problem });
  if (records < 1 || records > bounds.records) {
    return fail(`a count of ${figure(records)} records is not one the inspector reads (1 to ${figure(bounds.records)})`);
  }
  if (recordSize < 1 || recordSize > bounds.recordBytes) {
    return fail(`a record of ${figure(recordSize)} bytes is not one the inspector reads (1 to ${figure(bounds.recordBytes)})`);
  }
  const poolBytes = records * recordSize;
  if (poolBytes > bounds.poolBytes) {
    return fail(`${figure(records)} records of ${recordSize} bytes are ${figure(poolBytes)} bytes, more than the inspector reads (${figure(bounds.poolBytes)})`);
  }
  if (!inside(address, poolBytes)) {
    return fail(`the pool's ${figure(poolBytes)} bytes at address ${figure(address)} run past ${memoryWords}`);
  }
  if (fieldCount < 1 || fieldCount > bounds.fields) {
    return fail(`a table of ${figure(fieldCount)} fields is not one the inspector reads (1 to ${bounds.fields})`);
  }
  if (!inside(fieldsAt, fieldCount * RECORD_FIELD_BYTES)) {
    return fail(`the table of ${fieldCount} fields at address ${figure(fieldsAt)} runs past ${memoryWords}`);
  }
  const bytes = new Uint8Array(memory.buffer);
  const decoder = new TextDecoder();
  // A C string, or the reason it is not one the inspector reads.
  const text = (pointer, what) => {
    if (!pointer) return { value: "" };
    if (pointer >= size) return { why: `${what} at address ${figure(pointer)} is past ${memoryWords}` };
    const end = bytes.subarray(pointer, Math.min(pointer + bounds.nameBytes + 1, size)).indexOf(0);
    if (end < 0) return { why: `${what} at address ${figure(pointer)} has no end within ${bounds.nameBytes} bytes` };
    return { value: decoder.decode(bytes.subarray(pointer, pointer + end)) };
  };
  const fields = [];
  for (let i = 0; i < fieldCount; ++i) {
    const at = fieldsAt + i * RECORD_FIELD_BYTES;
    const name = text(word(at), `field ${i}'s name`);
    if (name.why) return fail(name.why);
    const called = name.value ? ` (${name.value})` : "";
    const offset = int(at + 4);
    const type = FIELD_TYPES[word(at + 8)];
    if (!type) return fail(`field ${i}${called} has type ${word(at + 8)}, none of ${Object.values(FIELD_TYPES).join(", ")}`);
    if (offset < 0 || offset >= recordSize) return fail(`field ${i}${called}'s offset ${figure(offset)} is past the ${recordSize}-byte record`);
    if (offset + FIELD_BYTES[type] > recordSize) {
      return fail(`field ${i}${called}, a ${type} at offset ${offset}, runs past the ${recordSize}-byte record`);
    }
    const unit = text(word(at + 12), `field ${i}${called}'s unit`);
    if (unit.why) return fail(unit.why);
    fields.push({ name: name.value, offset, type, unit: unit.value, role: word(at + 16) });
  }
  return { pool: { address, count: records, recordSize, fields }, problem: null };
}
