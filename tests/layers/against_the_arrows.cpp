// Compiled only by the layer check (CMakeLists.txt beside this file): an
// include of LAYER_HEADER, which the target this is built for must see only
// when its layer links that header's layer.
#include LAYER_HEADER

int layerCheck() { return 0; }
