// Reads the running program's pool view from its symbol table and writes the pool as JSON.
#include "tools/pool_dump.h"

#include <elf.h>
#include <link.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "frame/record.h"

namespace {

constexpr const char* kPoolSymbol = "runningPool";  // the frame's global PoolView

// The load bias of the program itself (the first object dl_iterate_phdr reports).
ElfW(Addr) programBias() {
  ElfW(Addr) bias = 0;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* out) {
        *static_cast<ElfW(Addr)*>(out) = info->dlpi_addr;
        return 1;  // the first is the program
      },
      &bias);
  return bias;
}

// The value of `name` in the program's own .symtab, 0 when it has none.
ElfW(Addr) symbolValue(const char* name) {
  std::FILE* file = std::fopen("/proc/self/exe", "rb");
  if (file == nullptr) {
    return 0;
  }
  std::vector<unsigned char> image;
  unsigned char chunk[65536];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
    image.insert(image.end(), chunk, chunk + got);
  }
  std::fclose(file);
  if (image.size() < sizeof(ElfW(Ehdr))) {
    return 0;
  }
  const auto* header = reinterpret_cast<const ElfW(Ehdr)*>(image.data());
  if (std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 ||
      header->e_shoff + std::size_t{header->e_shnum} * sizeof(ElfW(Shdr)) > image.size()) {
    return 0;
  }
  const auto* sections = reinterpret_cast<const ElfW(Shdr)*>(image.data() + header->e_shoff);
  for (int i = 0; i < header->e_shnum; ++i) {
    const ElfW(Shdr)& table = sections[i];
    if (table.sh_type != SHT_SYMTAB || table.sh_link >= header->e_shnum) {
      continue;
    }
    const ElfW(Shdr)& strings = sections[table.sh_link];
    if (table.sh_offset + table.sh_size > image.size() || strings.sh_offset + strings.sh_size > image.size()) {
      return 0;
    }
    const auto* symbols = reinterpret_cast<const ElfW(Sym)*>(image.data() + table.sh_offset);
    const std::size_t count = table.sh_size / sizeof(ElfW(Sym));
    for (std::size_t s = 0; s < count; ++s) {
      if (symbols[s].st_name < strings.sh_size && symbols[s].st_value != 0 &&
          std::strcmp(reinterpret_cast<const char*>(image.data() + strings.sh_offset + symbols[s].st_name), name) ==
              0) {
        return symbols[s].st_value;
      }
    }
  }
  return 0;
}

const char* typeName(FieldType type) {
  switch (type) {
    case FieldType::Float:
      return "float";
    case FieldType::Double:
      return "double";
    case FieldType::Int:
      return "int";
    case FieldType::Unsigned:
      return "unsigned";
    case FieldType::Bool:
      return "bool";
  }
  return "?";
}

// `text` as a JSON string (the names and units are plain ASCII; quotes and backslashes escaped).
void writeString(std::FILE* out, const char* text) {
  std::fputc('"', out);
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c == '"' || *c == '\\') {
      std::fputc('\\', out);
    }
    if (static_cast<unsigned char>(*c) >= 0x20) {
      std::fputc(*c, out);
    }
  }
  std::fputc('"', out);
}

void writeValue(std::FILE* out, const unsigned char* at, FieldType type) {
  switch (type) {
    case FieldType::Float: {
      float value;
      std::memcpy(&value, at, sizeof value);
      std::fprintf(out, "%.9g", static_cast<double>(value));
      break;
    }
    case FieldType::Double: {
      double value;
      std::memcpy(&value, at, sizeof value);
      std::fprintf(out, "%.17g", value);
      break;
    }
    case FieldType::Int: {
      int value;
      std::memcpy(&value, at, sizeof value);
      std::fprintf(out, "%d", value);
      break;
    }
    case FieldType::Unsigned: {
      unsigned value;
      std::memcpy(&value, at, sizeof value);
      std::fprintf(out, "%u", value);
      break;
    }
    case FieldType::Bool:
      std::fputs(*at != 0 ? "true" : "false", out);
      break;
  }
}

}  // namespace

bool writePoolDump(const char* path, long frame) {
  const ElfW(Addr) value = symbolValue(kPoolSymbol);
  if (value == 0) {
    return false;
  }
  const auto& pool = *reinterpret_cast<const PoolView*>(programBias() + value);
  std::FILE* out = std::fopen(path, "w");
  if (out == nullptr) {
    return false;
  }
  std::fprintf(out, "{\"frame\": %ld, \"count\": %d, \"recordSize\": %d,\n \"fields\": [", frame, pool.count,
               pool.recordSize);
  for (int f = 0; f < pool.fieldCount; ++f) {
    const RecordField& field = pool.fields[f];
    std::fputs(f > 0 ? ",\n  {\"name\": " : "\n  {\"name\": ", out);
    writeString(out, field.name);
    std::fprintf(out, ", \"offset\": %d, \"type\": \"%s\", \"unit\": ", field.offset, typeName(field.type));
    writeString(out, field.unit);
    std::fprintf(out, ", \"role\": %d}", field.role);
  }
  std::fputs("],\n \"records\": [", out);
  const auto* records = static_cast<const unsigned char*>(pool.records);
  for (int i = 0; i < pool.count; ++i) {
    std::fputs(i > 0 ? ",\n  [" : "\n  [", out);
    for (int f = 0; f < pool.fieldCount; ++f) {
      if (f > 0) {
        std::fputs(", ", out);
      }
      writeValue(out, records + static_cast<std::size_t>(i) * pool.recordSize + pool.fields[f].offset,
                 pool.fields[f].type);
    }
    std::fputc(']', out);
  }
  std::fputs("]}\n", out);
  return std::fclose(out) == 0;
}
