// Loading the licence data, two kinds of input.
//
// Plain entity files (EN.dat layout): arbitrary text, read by the loader in
// tiny chunks by several splitters (so lines are cut at every place a chunk
// can cut them), from one file or split over two. Invariant beyond "no
// crash": the table the loader builds is the table of a reference that reads
// the same text one line at a time, as if all files were one: the same size,
// the same counts of lines and entries, and the same entry for every call
// sign; or, for a line longer than any licence line (long inputs) or a file
// without one licence line, an error naming the file.
//
// Archive bytes (an input that starts with "PK", as a ZIP archive does; the
// seeds are archives with EN.dat and HD.dat): written as an archive and
// loaded. Invariant: it loads, or fails with DosError (a damaged archive is
// a message, never a crash or another exception); and it loads the same in
// tiny chunks on several splitters as in large ones on one.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "callbook/callbook_table.h"
#include "callbook/en_dat_line.h"
#include "callbook/licence_loader.h"
#include "common/byte_text.h"
#include "fuzz/fuzz_check.h"
#include "platform/system/dos_error.h"
#include "platform/text/text_lines.h"

using wp::fuzz::require;

namespace {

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

// The reference: the text read one line at a time, as one file, the way
// the rule says: of the lines of one call sign a licensee's over a
// contact's, then the later one.
struct Reference {
  struct Kept {
    bool licensee;
    std::string name, city, state, zip;
  };
  std::map<std::string, Kept> kept;
  std::uint64_t lines = 0, entries = 0;
  bool lineTooLong = false, fileWithoutData = false;

  void read(std::string_view text) {
    std::uint64_t entriesBefore = entries;
    while (!text.empty()) {
      const std::string_view line = wp::nextLfLine(text);
      ++lines;
      lineTooLong |= line.size() > kMaxLine;
      wp::EnDatEntry e;
      if (wp::readEnDatLine(line, e)) {
        ++entries;
        const auto old = kept.find(upper(e.callsign));
        if (old == kept.end() || e.licensee >= old->second.licensee)
          kept[upper(e.callsign)] = {e.licensee, upper(e.name), upper(e.city), upper(e.state), upper(e.zip)};
      }
    }
    fileWithoutData |= entries == entriesBefore;
  }
  static std::string upper(std::string_view s) {
    std::string u(s);
    for (char& c : u) c = wp::upperAscii(c);
    return u;
  }
  static constexpr std::size_t kMaxLine = 64 * 1024;
};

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
  std::string first = in.ConsumeRandomLengthString(200000);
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
  Reference reference;
  reference.read(first);
  if (twoFiles) reference.read(second);

  wp::LoadReport report;
  wp::CallbookTable loaded;
  try {
    loaded = wp::loadCallbook(paths, &report, options);
  } catch (const wp::DosError& e) {
    // A line longer than any licence line is damaged data; a file without
    // one licence line is no licence data. Either names a file.
    require(reference.lineTooLong || reference.fileWithoutData, "plain files load without error", e.what());
    require(std::string(e.what()).find(dir.file("EN")) != std::string::npos, "a failure names the file", e.what());
    return 0;
  }
  require(!reference.lineTooLong, "a line longer than the bound is refused");
  require(!reference.fileWithoutData, "a file without licence data is refused");
  require(loaded.size() == reference.kept.size(), "the loader holds as many call signs as the text");
  require(report.bytes == first.size() + second.size(), "every byte is counted");
  require(report.entries == reference.entries, "every line with a call sign is an entry");
  require(report.lines == reference.lines, "every line is counted");
  for (const auto& [call, want] : reference.kept) {
    const auto got = loaded.find(call);
    require(got.has_value() && got->callsign == call && got->name == want.name && got->city == want.city &&
                got->state == want.state && got->zip == want.zip,
            "the same entry for a call sign", call);
  }
  return 0;
}
