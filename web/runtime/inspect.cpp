// What the page's inspector reads from a running program: where its pool view is in the module's
// memory (the frame's runningPool: the pool's address, length, record size and field table).
#include "frame/frame.h"

// Weak: a module without the frame (the runtime's test programs, the conformance scenes) has no
// pool, and answers 0.
extern PoolView runningPool __attribute__((weak));

extern "C" __attribute__((export_name("runtime_pool"))) const PoolView* runtimePool() { return &runningPool; }
