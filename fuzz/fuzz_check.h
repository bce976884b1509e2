#pragma once
// Shared by the fuzz targets: the check that turns a broken invariant into a
// crash libFuzzer keeps (it saves the input that caused it), and the scratch
// directory of a target that needs real files.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "testing/temp_dir.h"

namespace wp::fuzz {

// Stops the run with the invariant's text and the values involved; libFuzzer
// reports the abort as a crash and writes the input to its artifact file.
[[noreturn]] inline void broken(const char* invariant, std::string_view detail = {}) {
  std::fprintf(stderr, "\n*** invariant broken: %s\n", invariant);
  if (!detail.empty()) {
    std::fprintf(stderr, "*** detail (escaped): ");
    for (unsigned char c : detail) {
      if (c >= 32 && c < 127 && c != '\\') std::fputc(c, stderr);
      else std::fprintf(stderr, "\\x%02x", c);
    }
    std::fputc('\n', stderr);
  }
  std::abort();
}

inline void require(bool holds, const char* invariant, std::string_view detail = {}) {
  if (!holds) broken(invariant, detail);
}

// One board directory for the whole run of a target (set TMPDIR to a tmpfs
// such as /dev/shm to keep the disk out of it). Removed at a normal exit;
// a crash leaves it behind for a look.
inline TempDir& scratchDir() {
  static TempDir dir;
  return dir;
}

}  // namespace wp::fuzz
