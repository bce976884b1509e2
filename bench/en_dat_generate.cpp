// make_en_dat FILE [LINES]: writes an invented licence entity file in the
// EN.dat layout (see en_dat_generator.h); LINES defaults to 1,500,000.
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "bench/en_dat_generator.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_en_dat FILE [LINES]\n");
    return 2;
  }
  const std::size_t lines = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1500000;
  try {
    wp::writeEnDat(argv[1], lines);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_en_dat: %s\n", e.what());
    return 1;
  }
  return 0;
}
