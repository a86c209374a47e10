// A particle record described field by field, so that a reader's tools can show a pool as the
// program holds it: each field's name as written in the code, its place, its type and its unit.
// An effect writes its table beside its struct with PARTICLE_FIELD and checks it with
// describesRecord, so a field added to the struct and left out of the table fails to compile.
// Nothing here runs during a frame: the table and a program's pool view are constants.
#pragma once

#include <cstddef>

// The types a described field may have.
enum class FieldType : int {
  Float = 1,
  Double = 2,
  Int = 3,
  Unsigned = 4,
  Bool = 5,
};

template <typename T>
constexpr FieldType fieldTypeOf() {
  static_assert(sizeof(T) == 0, "a particle field is a float, double, int, unsigned or bool");
  return FieldType::Float;
}
template <>
constexpr FieldType fieldTypeOf<float>() {
  return FieldType::Float;
}
template <>
constexpr FieldType fieldTypeOf<double>() {
  return FieldType::Double;
}
template <>
constexpr FieldType fieldTypeOf<int>() {
  return FieldType::Int;
}
template <>
constexpr FieldType fieldTypeOf<unsigned>() {
  return FieldType::Unsigned;
}
template <>
constexpr FieldType fieldTypeOf<bool>() {
  return FieldType::Bool;
}

constexpr int fieldSize(FieldType type) {
  switch (type) {
    case FieldType::Float:
      return sizeof(float);
    case FieldType::Double:
      return sizeof(double);
    case FieldType::Int:
      return sizeof(int);
    case FieldType::Unsigned:
      return sizeof(unsigned);
    case FieldType::Bool:
      return sizeof(bool);
  }
  return 0;
}

// What a field is for, beyond its value.
enum FieldRole : int {
  kPlainField = 0,
  kLaunchClock = 1,  // restarts at every launch: where it goes back, the particle was relaunched
};

// One field of a record.
struct RecordField {
  const char* name;  // as written in the struct
  int offset;        // bytes from the start of the record
  FieldType type;
  const char* unit;  // a word on what the value counts ("degrees", "units per frame"), or ""
  int role;          // a FieldRole
};

// A field of Record, named as in the code: its offset and type are the compiler's.
#define PARTICLE_FIELD(Record, field, unit)                                                                          \
  RecordField {                                                                                                      \
#field, static_cast < int>(offsetof(Record, field)), fieldTypeOf < decltype(Record::field)>(), unit, kPlainField \
  }
// The field that restarts at every launch (the flight time or the age).
#define PARTICLE_CLOCK(Record, field, unit)                                                                           \
  RecordField {                                                                                                       \
#field, static_cast < int>(offsetof(Record, field)), fieldTypeOf < decltype(Record::field)>(), unit, kLaunchClock \
  }

// True when `fields` lists every field of Record once, in the order of the struct: each starts
// where the one before it ends (or at the next place its type's alignment allows), and the last
// ends where Record does, but for the padding of its alignment.
template <typename Record, std::size_t count>
constexpr bool describesRecord(const RecordField (&fields)[count]) {
  int end = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const int size = fieldSize(fields[i].type);
    const int aligned = (end + size - 1) / size * size;  // the types here are aligned to their size
    if (fields[i].offset != aligned) {
      return false;
    }
    end = fields[i].offset + size;
  }
  constexpr int alignment = alignof(Record);
  return (end + alignment - 1) / alignment * alignment == static_cast<int>(sizeof(Record));
}

// A record type's table, as an effect gives it through describeRecord (found beside the struct).
struct RecordDescription {
  const RecordField* fields;
  int fieldCount;
};

template <std::size_t count>
constexpr RecordDescription describe(const RecordField (&fields)[count]) {
  return {fields, static_cast<int>(count)};
}

// A program's pool as built: where its records are, how many, how big, and what they hold.
// Tools read it from the running program (runningPool, in frame.h).
struct PoolView {
  const void* records = nullptr;  // the first record; null when the program described no pool
  int count = 0;                  // records in the pool
  int recordSize = 0;             // bytes from one record to the next
  const RecordField* fields = nullptr;
  int fieldCount = 0;
};

// The view of `pool`, an array of records whose effect describes them with a describeRecord
// overload for a pointer to the record type.
template <typename Record, std::size_t count>
constexpr PoolView describePool(Record (&pool)[count]) {
  const RecordDescription description = describeRecord(static_cast<const Record*>(nullptr));
  return {pool, static_cast<int>(count), static_cast<int>(sizeof(Record)), description.fields, description.fieldCount};
}
