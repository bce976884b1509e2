// Compiled only by the layer check (CMakeLists.txt beside this file): a
// relative include that climbs out of its folder to a header of a layer
// above, as "../editor/box.h" would from common/. The compiler finds it
// beside this file, with no include root; the scan must refuse it.
#include "../../editor/box.h"

int layerCheck() { return 0; }
