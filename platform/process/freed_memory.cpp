#include "platform/process/freed_memory.h"

#include <malloc.h>

namespace wp {

void limitRetainedMemory() {
  // Hints only: where the library does not take them, memory is kept as
  // before, which changes nothing but the memory.
  mallopt(M_ARENA_MAX, 2);
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargeBlock));
}

void returnFreedMemory() {
  // 0: keep no free room at the heap's top either; the next load makes its
  // own. The result (whether anything was given back) changes nothing.
  malloc_trim(0);
}

}  // namespace wp
