// The backend that draws nothing, for tests and benchmarks of the layer's own work; tests copy
// it and replace the calls they want to watch.
#pragma once

#include "portable-gl/backend.h"

namespace portableGl {

const Backend& nullBackend();

}  // namespace portableGl
