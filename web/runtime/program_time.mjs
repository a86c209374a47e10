// The program's time and chance as WASI gives them: every clock of the C library (gettimeofday,
// time, clock_gettime, clock, std::chrono's clocks) reads the clock glutGet(GLUT_ELAPSED_TIME)
// reads, the one the worker keeps for every frame (clock.mjs), and the C library's random calls
// (getentropy, std::random_device) draw from one sequence, seeded at the program's start, whose
// state a snapshot keeps. So a frame drawn again reads what it read the first time.
//
// The clocks move in whole milliseconds, with the frames:
//   CLOCK_REALTIME       REALTIME_START_MS + elapsed (the program starts at 2025-01-01 00:00:00 UTC)
//   CLOCK_MONOTONIC      MONOTONIC_START_MS + elapsed
//   the CPU-time clocks  elapsed
// where elapsed is what glutGet(GLUT_ELAPSED_TIME) answers. A sleep (poll_oneoff on clocks) returns
// at once and takes none of the program's time: the clock moves between frames only.

const REALTIME_START_MS = Date.UTC(2025, 0, 1);
const MONOTONIC_START_MS = 1000000;  // a fixed boot-time-like start: a reading is never 0
const SEED = [0x9e3779b9, 0x243f6a88, 0xb7e15162, 0x6a09e667];  // the sequence's start: the same every run

const NS_PER_MS = 1000000n;
const CLOCKS = [REALTIME_START_MS, MONOTONIC_START_MS, 0, 0];  // by WASI clock id: what elapsed is added to
const ERRNO_SUCCESS = 0;
const ERRNO_INVAL = 28;
const SUBSCRIPTION_BYTES = 48;
const EVENT_BYTES = 32;
const EVENTTYPE_CLOCK = 0;

// xoshiro128**: four 32-bit words of state, 32 bits a draw.
function nextWord(s) {
  const result = Math.imul(rotl(Math.imul(s[1], 5), 7), 9) >>> 0;
  const t = s[1] << 9;
  s[2] ^= s[0];
  s[3] ^= s[1];
  s[1] ^= s[2];
  s[0] ^= s[3];
  s[2] ^= t;
  s[3] = rotl(s[3], 11);
  return result;
}

function rotl(x, k) {
  return (x << k) | (x >>> (32 - k));
}

export class ProgramTime {
  // `clock`: () => the worker's Clock now; `memory`: () => the instance's WebAssembly.Memory.
  constructor(clock, memory) {
    this.clock = clock;
    this.memory = memory;
    this.state = new Uint32Array(SEED);
  }

  // The sequence from its start again (a fresh start of the program).
  restart() {
    this.state.set(SEED);
  }

  // What a snapshot keeps, and puts back.
  held() {
    return this.state.slice();
  }

  putBack(held) {
    this.state.set(held);
  }

  // Fills `length` bytes at `at` from the sequence.
  fill(at, length) {
    const bytes = new Uint8Array(this.memory().buffer, at, length);
    for (let i = 0; i < length; i += 4) {
      const word = nextWord(this.state);
      for (let j = 0; j < 4 && i + j < length; j++) bytes[i + j] = word >>> (8 * j);
    }
  }

  // A clock's reading in ns, or null for an id WASI does not have.
  read(id) {
    if (!(id in CLOCKS)) return null;
    return BigInt(CLOCKS[id] + this.clock().read()) * NS_PER_MS;
  }

  // The WASI calls this module answers, in place of the shim's; `fallback` answers the rest of
  // poll_oneoff (waits on files).
  imports(fallback) {
    const view = () => new DataView(this.memory().buffer);
    return {
      clock_time_get: (id, precision, out) => {
        const ns = this.read(id);
        if (ns === null) return ERRNO_INVAL;
        view().setBigUint64(out, ns, true);
        return ERRNO_SUCCESS;
      },
      clock_res_get: (id, out) => {
        if (!(id in CLOCKS)) return ERRNO_INVAL;
        view().setBigUint64(out, NS_PER_MS, true);
        return ERRNO_SUCCESS;
      },
      random_get: (at, length) => {
        this.fill(at, length);
        return ERRNO_SUCCESS;
      },
      // Sleeps (nanosleep, usleep, clock_nanosleep): every clock subscription is met at once.
      poll_oneoff: (subscriptions, events, count, eventsOut) => {
        const memory = view();
        const clocksOnly = Array.from({ length: count }, (_, i) => memory.getUint8(subscriptions + SUBSCRIPTION_BYTES * i + 8))
          .every((type) => type === EVENTTYPE_CLOCK);
        if (count === 0 || !clocksOnly) return fallback(subscriptions, events, count, eventsOut);
        for (let i = 0; i < count; i++) {
          const event = events + EVENT_BYTES * i;
          new Uint8Array(memory.buffer, event, EVENT_BYTES).fill(0);
          memory.setBigUint64(event, memory.getBigUint64(subscriptions + SUBSCRIPTION_BYTES * i, true), true);
          memory.setUint8(event + 10, EVENTTYPE_CLOCK);
        }
        memory.setUint32(eventsOut, count, true);
        return ERRNO_SUCCESS;
      },
    };
  }
}
