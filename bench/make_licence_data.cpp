// make_licence_data DIR [LINES]: writes invented licence data (see
// en_dat_generator.h) into DIR: the weekly EN.dat and HD.dat, and the daily
// update in DIR/daily/; LINES entity lines, 1,500,000 unless given.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>

#include "testing/licence_data_generator.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_licence_data DIR [LINES]\n");
    return 2;
  }
  const std::size_t lines = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1500000;
  try {
    const std::string dir = argv[1];
    std::filesystem::create_directories(dir + "/daily");
    wp::writeLicenceData(dir + "/EN.dat", dir + "/HD.dat", dir + "/daily/EN.dat",
                         dir + "/daily/HD.dat", lines);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_licence_data: %s\n", e.what());
    return 1;
  }
  return 0;
}
