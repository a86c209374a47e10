// What a failed null or bounds check says before it stops the program. Every web unit is compiled
// with clang's null and array-bounds checks, not recoverable (web/platform.cmake): a failed check
// calls the handler below with the check's data, which the compiler lays out as
//   a null check:   { place, const Type* type, uint8_t log2 alignment, uint8_t access }
//   a bounds check: { place, const Type* array, const Type* index }, with the index as an argument
// where a place is { const char* file, uint32_t line, uint32_t column } and a type
// { uint16_t kind, uint16_t info, char name[] } (an integer's info: bit 0 signed, the rest the log2
// of its width in bits; an index wider than a pointer is passed by its address). The handler keeps
// what the check said and traps; the runtime reads it back (web/runtime/fault.mjs).
#include <cstdint>

namespace {

struct Place {
  const char* file;
  std::uint32_t line;
  std::uint32_t column;
};

struct Type {
  std::uint16_t kind;  // 0: an integer
  std::uint16_t info;
  char name[1];  // quoted, as the source spells it: 'cone::Particle[1000]'
};

struct NullCheck {
  Place place;
  const Type* type;
  std::uint8_t logAlignment;
  std::uint8_t access;  // 0 a read, 1 a write, 2 a reference bound, 3 a member used, 4 a member called, ...
};

struct BoundsCheck {
  Place place;
  const Type* array;
  const Type* index;
};

// The failed check, as the runtime reads it (fault.mjs reads these fields in this order).
struct Fault {
  std::uint32_t check;  // 1: a null pointer, 2: an index out of bounds
  std::uint32_t access;
  const char* file;
  std::uint32_t line;
  std::uint32_t column;
  const char* type;        // the pointed-to type, or the array's
  std::int32_t indexHigh;  // the index, as two 32-bit halves of a signed 64-bit value
  std::uint32_t indexLow;
};

Fault fault{};

void keep(std::uint32_t check, const Place& place, const Type* type) {
  fault.check = check;
  fault.file = place.file;
  fault.line = place.line;
  fault.column = place.column;
  fault.type = type->name;
}

}  // namespace

extern "C" {

// The handlers are not checked themselves: their data is the compiler's own.
__attribute__((no_sanitize("null", "array-bounds"), noreturn)) void __ubsan_handle_type_mismatch_v1_abort(
    const NullCheck* data, std::uintptr_t) {
  keep(1, data->place, data->type);
  fault.access = data->access;
  __builtin_trap();
}

__attribute__((no_sanitize("null", "array-bounds"), noreturn)) void __ubsan_handle_out_of_bounds_abort(
    const BoundsCheck* data, std::uintptr_t index) {
  keep(2, data->place, data->array);
  const Type& type = *data->index;
  const bool isSigned = type.kind == 0 && (type.info & 1) != 0;
  const unsigned bits = type.kind == 0 ? 1u << (type.info >> 1) : 32;
  std::int64_t value;
  if (bits > 32) {
    value = *reinterpret_cast<const std::int64_t*>(index);  // by its address; unsigned ones past 2^63 read negative
  } else if (isSigned) {
    const unsigned unused = 32 - bits;  // the bits above a narrower index's sign
    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(index) << unused) >> unused;
  } else {
    value = static_cast<std::uint32_t>(index);
  }
  fault.indexHigh = static_cast<std::int32_t>(value >> 32);
  fault.indexLow = static_cast<std::uint32_t>(value);
  __builtin_trap();
}

// The check that stopped the program; null when none has failed.
__attribute__((export_name("runtime_fault"))) const Fault* runtimeFault() { return fault.check ? &fault : nullptr; }

}  // extern "C"
