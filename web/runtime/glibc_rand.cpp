// rand and srand with the GNU C library's sequence, so that a program's launches in the page are
// the ones it makes natively: the additive feedback generator glibc uses for random() (its TYPE_3).
#include <cstdint>
#include <cstdlib>

namespace {

constexpr int kDegree = 31;      // words of state: r[i] = r[i - 31] + r[i - 3]
constexpr int kSeparation = 3;   // the nearer of the two taps, in words
constexpr int kDiscarded = 310;  // outputs dropped after seeding, ten per word of state

std::int32_t state[kDegree];  // the last 31 words of the sequence
int front = kSeparation;      // where the next sum lands (the far tap's index)
int rear = 0;                 // the near tap's index

void seed(unsigned int value) {
  // Seed 0 gives the sequence of seed 1.
  std::int32_t word = value == 0 ? 1 : static_cast<std::int32_t>(value);
  state[0] = word;
  // word = 16807 * word mod (2^31 - 1), computed without overflow (Schrage's method).
  for (int i = 1; i < kDegree; ++i) {
    const std::int32_t high = word / 127773;
    const std::int32_t low = word % 127773;
    word = 16807 * low - 2836 * high;
    if (word < 0) word += 2147483647;
    state[i] = word;
  }
  front = kSeparation;
  rear = 0;
  for (int i = 0; i < kDiscarded; ++i) rand();
}

// The first call from an unseeded program starts as glibc does: as if srand(1) had run.
bool seeded = false;

}  // namespace

extern "C" void srand(unsigned int value) {
  seeded = true;
  seed(value);
}

extern "C" int rand() {
  if (!seeded) srand(1);
  const std::uint32_t sum = static_cast<std::uint32_t>(state[front]) + static_cast<std::uint32_t>(state[rear]);
  state[front] = static_cast<std::int32_t>(sum);
  front = (front + 1) % kDegree;
  rear = (rear + 1) % kDegree;
  return static_cast<int>(sum >> 1);
}
