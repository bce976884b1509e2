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

#include "common/parms.h"
#include "common/wp_file_set.h"
#include "editor/editor_state.h"
#include "editor/maintenance_pass.h"
#include "platform/scripted_platform.h"
#include "platform/temp_dir.h"

namespace wp {
namespace {

// The characters of each group, in the order the group table gives them.
const char* const kGroupChars[10] = {"0123456789", "AB",  "CDE", "FGH", "IJK",
                                     "LMN",        "OPQ", "RST", "UVW", "XYZ"};

// Fills every file of the set with good records up to `fileBytes`; returns
// the number of records.
long writeSet(TempDir& dir, int fileBytes) {
  long records = 0;
  for (int group = 0; group < 10; ++group) {
    const std::string chars = kGroupChars[group];
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
      std::string text;
      for (int i = 0;; ++i) {
        std::string call = std::string("W") + static_cast<char>('0' + i % 10) +
                           static_cast<char>('A' + (i / 10) % 26) +
                           static_cast<char>('A' + (i / 260) % 26) + chars[i % chars.size()] + letter;
        std::string line = "C~" + call + " Q~N0HUB.#NOCAL.CA.USA.NA O~910906 N~JOE Z~12345 L~SPRINGFIELD \r\n";
        if (static_cast<int>(text.size() + line.size()) > fileBytes) break;
        text += line;
        ++records;
      }
      dir.write("WP/" + std::to_string(group) + letter + ".WP", text);
    }
  }
  return records;
}

double seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

int run(int fileBytes) {
  TempDir dir;
  const std::string parmsText = ";ZQWPAG_DIR=WP\\\r\n;WP_FILE_TYPE=L\r\nZQ_SIGN=N0BBS\r\n";
  dir.write("PARMS.ZQ", parmsText);
  dir.mkdir("WP");
  const long records = writeSet(dir, fileBytes);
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
