// What the page's inspector reads from a running program: where its pool view is in the module's
// memory (the frame's runningPool: the pool's address, length, record size and field table).
#include <cstddef>

#include "frame/frame.h"

// Weak: a module without the frame (the runtime's test programs, the conformance scenes) has no
// pool, and answers 0.
extern PoolView runningPool __attribute__((weak));

extern "C" __attribute__((export_name("runtime_pool"))) const PoolView* runtimePool() { return &runningPool; }

// The layout the worker reads at fixed offsets (web/runtime/pool_description.mjs): 32-bit words,
// pointers included, as wasm32 has them.
static_assert(sizeof(void*) == 4 && sizeof(int) == 4);
static_assert(offsetof(PoolView, records) == 0 && offsetof(PoolView, count) == 4 &&
              offsetof(PoolView, recordSize) == 8 && offsetof(PoolView, fields) == 12 &&
              offsetof(PoolView, fieldCount) == 16);
// RECORD_FIELD_BYTES, and each field's words: name, offset, type, unit, role.
static_assert(sizeof(RecordField) == 20 && offsetof(RecordField, name) == 0 && offsetof(RecordField, offset) == 4 &&
              offsetof(RecordField, type) == 8 && offsetof(RecordField, unit) == 12 &&
              offsetof(RecordField, role) == 16);
// FIELD_TYPES and LAUNCH_CLOCK.
static_assert(sizeof(FieldType) == 4 && static_cast<int>(FieldType::Float) == 1 &&
              static_cast<int>(FieldType::Double) == 2 && static_cast<int>(FieldType::Int) == 3 &&
              static_cast<int>(FieldType::Unsigned) == 4 && static_cast<int>(FieldType::Bool) == 5 &&
              kLaunchClock == 1);
