// Loading licence files in the EN.dat layout: arbitrary text, read by the
// parallel loader in tiny pieces and stretches (so lines are cut at every
// place a piece or a stretch can cut them), from one file or split over two.
//
// Invariant beyond "no crash": the table the loader builds is the table
// built from the same text one line at a time, as if all files were one:
// the same size, the same counts of lines and entries, and the same entry
// for every call sign of the text.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "callbook/callbook_table.h"
#include "callbook/en_dat_line.h"
#include "callbook/en_dat_loader.h"
#include "fuzz/fuzz_check.h"
#include "platform/dos_error.h"

using wp::fuzz::require;

namespace {

bool same(const std::optional<wp::CallbookEntry>& a, const std::optional<wp::CallbookEntry>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  return a->callsign == b->callsign && a->name == b->name && a->city == b->city && a->state == b->state &&
         a->zip == b->zip;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  wp::LoadOptions options;
  options.threads = in.ConsumeIntegralInRange(1u, 4u);
  options.pieceBytes = in.ConsumeIntegralInRange<std::size_t>(1, 64);
  options.bytesPerWorker = in.ConsumeIntegralInRange<std::int64_t>(1, 200);
  const bool twoFiles = in.ConsumeBool();
  std::string first = in.ConsumeRandomLengthString(3000);
  std::string second = twoFiles ? in.ConsumeRemainingBytesAsString() : std::string();
  // Two files read as one: the first ends its last line.
  if (twoFiles && !first.empty() && first.back() != '\n') first += '\n';

  wp::TempDir& dir = wp::fuzz::scratchDir();
  dir.write("EN1.dat", first);
  dir.write("EN2.dat", second);
  std::vector<std::string> paths{dir.file("EN1.dat")};
  if (twoFiles) paths.push_back(dir.file("EN2.dat"));

  wp::LoadReport report;
  wp::CallbookTable loaded;
  try {
    loaded = wp::loadCallbook(paths, &report, options);
  } catch (const wp::DosError& e) {
    wp::fuzz::broken("plain files load without error", e.what());
  }
  const std::string all = first + second;
  const wp::CallbookTable reference = wp::CallbookTable::fromLines(all);
  require(loaded.size() == reference.size(), "the loader holds as many call signs as the text");
  require(report.bytes == all.size(), "every byte is counted");

  std::uint64_t lines = 0, entries = 0;
  std::string_view rest = all;
  while (!rest.empty()) {
    const std::size_t nl = rest.find('\n');
    const std::string_view line = rest.substr(0, nl);
    ++lines;
    wp::EnDatEntry e;
    if (wp::readEnDatLine(line, e)) {
      ++entries;
      require(same(loaded.find(e.callsign), reference.find(e.callsign)), "the same entry for a call sign",
              e.callsign);
    }
    rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
  }
  require(report.entries == entries, "every line with a call sign is an entry");
  require(report.lines == lines, "every line is counted");
  return 0;
}
