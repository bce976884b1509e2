// The plain check pass over a full-size MASTER/LARGE set whose records are
// all good (no callbook, so nothing is asked and nothing is written), timed
// against reading every file of the set once in the same run. The pass reads
// the whole file again for every record it checks, so the ratio shows what
// that costs.
//
//   maintenance_pass_bench [bytes per file, default 31000]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/wp_set_generator.h"
#include "common/parms.h"
#include "common/wp_file_set.h"
#include "editor/editor_state.h"
#include "editor/maintenance_pass.h"
#include "testing/scripted_platform.h"
#include "testing/temp_dir.h"

namespace wp {
namespace {

double seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

int run(int fileBytes) {
  TempDir dir;
  const std::string parmsText = ";ZQWPAG_DIR=WP\\\r\n;WP_FILE_TYPE=L\r\nZQ_SIGN=N0BBS\r\n";
  dir.write("PARMS.ZQ", parmsText);
  dir.mkdir("WP");
  // Every record good: no duplicates, every home BBS with its address.
  WpSetOptions options;
  options.fileBytes = fileBytes;
  options.dupeShare = 0;
  options.noHomeShare = 0;
  const long records = static_cast<long>(generateLargeSet(dir.path() + "/WP", options).lines);
  Files files(dir.path());
  const ParmsConfig parms = parseParms(parmsText);

  // Reference: every file of the set read once.
  auto t0 = std::chrono::steady_clock::now();
  std::size_t bytes = 0;
  for (const WpFileRef& f : visitingOrder(parms)) bytes += readWpFile(files, f.path).size();
  const double readOnce = seconds(std::chrono::steady_clock::now() - t0);

  ScriptedPlatform pf(files);
  EditorState ed(pf);
  ed.parms = parms;
  ed.startLetter = 'A';
  t0 = std::chrono::steady_clock::now();
  runMaintenancePass(ed);
  const double pass = seconds(std::chrono::steady_clock::now() - t0);

  // The summary's title: every record was found good.
  const std::string summary = pf.screen().rowText(17);
  const std::string expected = "You have " + std::to_string(records) + " WPage files";
  if (summary.find(expected) == std::string::npos) {
    std::fprintf(stderr, "unexpected summary: %s\n", summary.c_str());
    return 1;
  }

  std::printf("maintenance pass over %ld records in 260 files (%zu bytes)\n", records, bytes);
  std::printf("  read every file once : %9.4f s\n", readOnce);
  std::printf("  plain check pass     : %9.4f s  (%.0f records/s)\n", pass, records / pass);
  std::printf("  ratio pass / read    : %9.1f\n", pass / readOnce);
  return 0;
}

}  // namespace
}  // namespace wp

int main(int argc, char** argv) {
  int fileBytes = argc > 1 ? std::atoi(argv[1]) : 31000;
  if (fileBytes < 100 || fileBytes > 32000) {
    std::fprintf(stderr, "bytes per file: 100 to 32000\n");
    return 2;
  }
  return wp::run(fileBytes);
}
