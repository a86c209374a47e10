// The flat fountain's spawn; its step is inline in the header, compiled into each program with
// its constant variant.
#include "effects/flat/flat_fountain.h"

namespace flat {

void spawnParticle(Particle& p) { ballistic::spawnParticle(p, kLaunchSpeed); }

}  // namespace flat
