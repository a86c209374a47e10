// rand_values: prints the web platform's rand() sequence, for its test against the C library of
// this machine. With no arguments: COUNT values of an unseeded generator; then, for each argument
// n, COUNT values after srand(n). One value a line.
#include <cstdio>
#include <cstdlib>

constexpr int kCount = 5000;  // values printed per sequence

int main(int argc, char** argv) {
  for (int i = 0; i < kCount; ++i) std::printf("%d\n", std::rand());
  for (int a = 1; a < argc; ++a) {
    std::srand(static_cast<unsigned int>(std::strtoul(argv[a], nullptr, 10)));
    for (int i = 0; i < kCount; ++i) std::printf("%d\n", std::rand());
  }
  return 0;
}
