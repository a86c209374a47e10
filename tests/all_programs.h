// Every program, for the tests and benchmarks that run all 22 alike.
#pragma once

#include <ostream>

#include "tests/programs.h"

struct ProgramEntry {
  const char* name;
  int (*programMain)(int, char**);
  int particleCount;  // records in the program's pool
  bool timed;         // advances by the frame clock
  friend void PrintTo(const ProgramEntry& p, std::ostream* out) { *out << p.name; }
};

inline constexpr ProgramEntry kAllPrograms[] = {
    {"particles01", particles01Main, 1000, false}, {"particles02", particles02Main, 100, false},
    {"particles03", particles03Main, 50, false},   {"particles04", particles04Main, 50, false},
    {"particles05", particles05Main, 100, false},  {"particles06", particles06Main, 100, false},
    {"particles07", particles07Main, 100, false},  {"particles08", particles08Main, 1000, false},
    {"particles09", particles09Main, 1000, false}, {"particles10", particles10Main, 1000, false},
    {"particles11", particles11Main, 1000, false}, {"particles12", particles12Main, 1000, false},
    {"particles13", particles13Main, 1000, false}, {"particles14", particles14Main, 10000, false},
    {"particles15", particles15Main, 1000, true},  {"particles16", particles16Main, 1000, true},
    {"particles17", particles17Main, 1000, true},  {"particles18", particles18Main, 100, true},
    {"particles19", particles19Main, 100, true},   {"particles20", particles20Main, 20, true},
    {"particles21", particles21Main, 100, true},   {"particles22", particles22Main, 100, true},
};
