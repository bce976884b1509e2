# The other half of the layer wall: an include in quotes is looked up first
# beside the file that has it, before any include root, so
# `#include "../editor/box.h"` in common/ would reach a layer above without
# the build's help. No compiler option closes that door for g++ and clang
# alike, so every file of a layer is read: an include whose name has a ".."
# component fails the build, naming the file and the line.
#   cmake -DSTAMP=file -DFILES="a;b;..." -P no_climbing_includes.cmake
set(bad "")
foreach(f IN LISTS FILES)
  file(STRINGS "${f}" lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">]")
      set(name "${CMAKE_MATCH_1}")
      if(name MATCHES "(^|/)\\.\\.(/|$)")
        string(APPEND bad "${f}: include climbs out of its layer: ${name}\n")
      endif()
    endif()
  endforeach()
endforeach()
if(bad)
  message(NOTICE "${bad}")
  message(FATAL_ERROR "Include a header of another layer by its layer's name (\"layer/name.h\"), which the build lets a target see only when its layer may.")
endif()
file(WRITE "${STAMP}" "")
