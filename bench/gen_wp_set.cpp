// gen_wp_set DIR [SEED]: writes a full-size MASTER/LARGE White Pages set
// (0A.WP .. 9Z.WP) into the existing directory DIR.
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "testing/wp_set_generator.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR [SEED]\n", argv[0]);
    return 2;
  }
  wp::WpSetOptions options;
  if (argc > 2) options.seed = std::strtoull(argv[2], nullptr, 10);
  try {
    const wp::WpSetStats s = wp::generateLargeSet(argv[1], options);
    std::printf("%lld files, %lld lines, %lld bytes, %lld duplicates planted\n", s.files, s.lines,
                s.bytes, s.plantedDupes);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
