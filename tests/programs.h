// The programs' real main functions, renamed for the frame-exact tests.
#pragma once

// Entry points of the particle programs, each with main's own signature but a distinct name, so
// several can be linked into one test binary. Tests keep them as plain function pointers in their
// case tables and pass them to recording::runProgram, which calls them with a one-element argument
// list.
int particles01Main(int argc, char** argv);
int particles02Main(int argc, char** argv);
int particles03Main(int argc, char** argv);
int particles04Main(int argc, char** argv);
int particles05Main(int argc, char** argv);
int particles06Main(int argc, char** argv);
int particles07Main(int argc, char** argv);
int particles08Main(int argc, char** argv);
int particles09Main(int argc, char** argv);
int particles10Main(int argc, char** argv);
int particles11Main(int argc, char** argv);
int particles12Main(int argc, char** argv);
int particles13Main(int argc, char** argv);
int particles14Main(int argc, char** argv);
int particles15Main(int argc, char** argv);
int particles16Main(int argc, char** argv);
int particles17Main(int argc, char** argv);
int particles18Main(int argc, char** argv);
int particles19Main(int argc, char** argv);
int particles20Main(int argc, char** argv);
int particles21Main(int argc, char** argv);
int particles22Main(int argc, char** argv);
