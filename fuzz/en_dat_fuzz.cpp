// Loading the licence data, two kinds of input.
//
// Plain entity files (EN.dat layout): arbitrary text, read by the loader in
// tiny chunks by several splitters (so lines are cut at every place a chunk
// can cut them), from one file or split over two. Invariant beyond "no
// crash": the table the loader builds is the table built from the same text
// one line at a time, as if all files were one: the same size, the same
// counts of lines and entries, and the same entry for every call sign.
//
// Archive bytes (an input that starts with "PK", as a ZIP archive does; the
// seeds are archives with EN.dat and HD.dat): written as an archive and
// loaded. Invariant: it loads, or fails with DosError (a damaged archive is
// a message, never a crash or another exception); and it loads the same in
// tiny chunks on several splitters as in large ones on one.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "callbook/callbook_table.h"
#include "callbook/en_dat_line.h"
#include "callbook/licence_loader.h"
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

void loadArchiveBytes(const std::uint8_t* data, std::size_t size) {
  wp::TempDir& dir = wp::fuzz::scratchDir();
  dir.write("l_amat.zip", std::string(reinterpret_cast<const char*>(data), size));
  const std::vector<std::string> paths{dir.file("l_amat.zip")};
  std::optional<std::string> failed[2];
  wp::LoadReport reports[2];
  std::size_t sizes[2] = {0, 0};
  const wp::LoadOptions options[2] = {{.threads = 1, .chunkBytes = 1 << 20},
                                      {.threads = 3, .chunkBytes = 1 + size % 61}};
  for (int k = 0; k < 2; ++k) {
    try {
      sizes[k] = wp::loadCallbook(paths, &reports[k], options[k]).size();
    } catch (const wp::DosError& e) {
      failed[k] = e.what();
      require(failed[k]->find(paths[0]) != std::string::npos, "a failure names the archive", *failed[k]);
    }
  }
  require(failed[0].has_value() == failed[1].has_value(), "chunks change nothing: fails or loads",
          failed[0] ? *failed[0] : failed[1] ? *failed[1] : "");
  if (failed[0]) return;
  require(sizes[0] == sizes[1], "chunks change nothing: call signs");
  require(reports[0].lines == reports[1].lines && reports[0].entries == reports[1].entries &&
              reports[0].headers == reports[1].headers && reports[0].notActive == reports[1].notActive,
          "chunks change nothing: counts");
  require(reports[0].entries >= sizes[0], "every call sign answered comes from an entity line kept");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size >= 2 && data[0] == 'P' && data[1] == 'K') {
    loadArchiveBytes(data, size);
    return 0;
  }
  FuzzedDataProvider in(data, size);
  wp::LoadOptions options;
  options.threads = in.ConsumeIntegralInRange(1u, 4u);
  options.chunkBytes = in.ConsumeIntegralInRange<std::size_t>(1, 64);
  const bool twoFiles = in.ConsumeBool();
  std::string first = in.ConsumeRandomLengthString(3000);
  std::string second = twoFiles ? in.ConsumeRemainingBytesAsString() : std::string();
  // Text that starts like a ZIP archive is taken for one (the archive part
  // above covers it).
  if (first.rfind("PK", 0) == 0 || second.rfind("PK", 0) == 0) return 0;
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
