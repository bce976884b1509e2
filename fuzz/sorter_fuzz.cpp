// The sorter over arbitrary White Pages files: up to three files of the
// SMALL set (0A.WP, 0B.WP, 0Z.WP) with any bytes, run through the whole
// program on the scripted platform.
//
// Invariants beyond "no crash": every file comes out sorted in byte order,
// one record line per CR LF, no duplicate key twice in it; of each file's
// lines, kept + moved to WPDUPE.DAT + dropped (empty) = all, and the lines
// kept and moved are exactly the non-empty lines: no line that holds a
// byte is lost; the run ends without an error report.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "testing/scripted_platform.h"
#include "sorter/sorted_lines.h"
#include "sorter/sorter.h"
#include "testing/parms_zq.h"

using wp::fuzz::require;

namespace {

std::vector<std::string> linesOf(std::string_view text) {
  std::vector<std::string> out;
  for (std::string_view l : wp::splitLines(text)) out.emplace_back(l);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const char* names[] = {"0A.WP", "0B.WP", "0Z.WP"};
  std::vector<std::string> texts;
  for (int i = 0; i < 3 && in.remaining_bytes() > 0; ++i) texts.push_back(in.ConsumeRandomLengthString());

  wp::TempDir& dir = wp::fuzz::scratchDir();
  std::filesystem::remove_all(dir.file("WP"));
  std::filesystem::remove(dir.file("WPDUPE.DAT"));
  std::filesystem::remove(dir.file("ERROR.LOG"));
  dir.write("PARMS.ZQ", wp::parmsZq({.sign = ""}));
  dir.mkdir("WP");
  for (std::size_t i = 0; i < texts.size(); ++i) dir.write(std::string("WP/") + names[i], texts[i]);

  wp::Files files(dir.path());
  wp::ScriptedPlatform pf(files);
  pf.key('C');
  require(wp::runSorter(pf) == 0, "the sorter ends with status 0");
  require(!dir.exists("ERROR.LOG"), "no run-time error on plain files", dir.exists("ERROR.LOG") ? dir.read("ERROR.LOG") : "");

  std::multiset<std::string> nonEmpty, keptAndMoved;
  std::size_t allLines = 0, dropped = 0, kept = 0;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::vector<std::string> in = linesOf(texts[i]);
    allLines += in.size();
    for (const std::string& l : in) {
      if (!l.empty()) nonEmpty.insert(l);
      else ++dropped;
    }
    const std::string out = dir.read(std::string("WP/") + names[i]);
    const std::vector<std::string> outLines = linesOf(out);
    std::string rejoined;
    for (const std::string& l : outLines) rejoined += l + "\r\n";
    require(rejoined == out, "every kept line ends with CR LF", out);
    require(std::is_sorted(outLines.begin(), outLines.end()), "a file comes out sorted", out);
    std::set<std::string> keys;
    for (const std::string& l : outLines) {
      const auto key = wp::duplicateKey(l);
      require(key.has_value(), "only record lines are kept", l);
      require(keys.insert(std::string(*key)).second, "no duplicate key twice in a file", l);
      keptAndMoved.insert(l);
      ++kept;
    }
  }
  const std::vector<std::string> dupes = dir.exists("WPDUPE.DAT") ? linesOf(dir.read("WPDUPE.DAT")) : std::vector<std::string>{};
  for (const std::string& l : dupes) keptAndMoved.insert(l);
  require(kept + dupes.size() + dropped == allLines, "kept + moved + empty = the lines read");
  require(keptAndMoved == nonEmpty, "the lines kept and moved are the non-empty lines read");
  return 0;
}
