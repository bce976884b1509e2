// Finding, reading, storing and removing records in arbitrary file text.
//
// Input (FuzzedDataProvider): the file text, the seven fields of a record,
// a raw line as the maintenance pass hands it over, a position, flags.
//
// Invariants beyond "no crash":
//  - a formatted line whose fields hold no blank, "~" or control character
//    (the location may hold inner blanks) is found again after it is stored,
//    and reads back as the record that was formatted;
//  - removing a record that is not there changes no byte, in the text and in
//    the file, and does not rewrite the file;
//  - storing or removing any line keeps every line that does not hold its
//    key, in order and byte for byte;
//  - storeRecordLine leaves the file exactly as applyRecordLine says;
//  - a file name, when one is formed, stays inside wpDir and is a plain name.

#include <fuzzer/FuzzedDataProvider.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/wp_file_set.h"
#include "fuzz/fuzz_check.h"
#include "platform/system/dos_error.h"

using wp::fuzz::require;

namespace {

// A field value the record line can carry: no blank, control or "~".
std::string plainValue(std::string_view in) {
  std::string out;
  for (char c : in)
    if (static_cast<unsigned char>(c) > 32 && c != '~') out += c;
  return out;
}

// A location: inner blanks allowed; no control character, no "~"; the
// trailing blanks go (reading takes them off).
std::string locationValue(std::string_view in) {
  std::string out;
  for (char c : in)
    if (static_cast<unsigned char>(c) >= 32 && c != '~') out += c;
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::vector<std::string_view> linesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t lf = text.find('\n', at);
    const std::size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
    lines.push_back(text.substr(at, end - at));
    at = end;
  }
  return lines;
}

// The text a line's key is matched by: up to and including its first blank,
// or, for a line without a blank, its text before the line end.
std::string_view keyTextOf(std::string_view line) {
  const std::size_t blank = line.find(' ');
  if (blank != std::string_view::npos) return line.substr(0, blank + 1);
  return line.substr(0, line.find_first_of("\r\n"));
}

// Every line of `before` that does not hold the key stands in `after`, in
// the same order. A last line without line end is compared without one: a
// line appended after it may give it its end.
void requireOtherLinesKept(std::string_view before, std::string_view after, std::string_view key) {
  const std::vector<std::string_view> out = linesOf(after);
  std::size_t next = 0;
  for (std::string_view line : linesOf(before)) {
    if (!key.empty() && line.find(key) != std::string_view::npos) continue;
    const bool unterminated = line.back() != '\n';
    bool found = false;
    while (next < out.size() && !found) {
      const std::string_view o = out[next++];
      found = unterminated ? o.substr(0, line.size()) == line && (o.size() == line.size() || o.substr(line.size()) == "\r\n" || o.substr(line.size()) == "\n") : o == line;
    }
    require(found, "a line that does not hold the key is kept", line);
  }
}

struct FileState {
  std::string bytes;
  ino_t inode;
};

FileState stateOf(const std::string& path) {
  struct stat st{};
  require(::stat(path.c_str(), &st) == 0, "the WP file exists", path);
  wp::Files files("/");
  return {files.readAll(path), st.st_ino};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string text = in.ConsumeRandomLengthString();
  wp::WpRecord r;
  r.callsign = plainValue(in.ConsumeRandomLengthString());
  r.homeBoard = plainValue(in.ConsumeRandomLengthString());
  r.lastOn = plainValue(in.ConsumeRandomLengthString());
  r.expires = plainValue(in.ConsumeRandomLengthString());
  r.name = plainValue(in.ConsumeRandomLengthString());
  r.zip = plainValue(in.ConsumeRandomLengthString());
  r.location = locationValue(in.ConsumeRandomLengthString());
  std::string raw = in.ConsumeRandomLengthString();
  const wp::SaveKind rawKind = in.ConsumeBool() ? wp::SaveKind::Remove : wp::SaveKind::Store;
  const bool large = in.ConsumeBool();
  const std::size_t pos = in.ConsumeIntegralInRange<std::size_t>(0, text.size() + 1);

  // Reading at any position and finding any callsign never fails.
  (void)wp::parseRecord(text, pos);
  (void)wp::recordTextAt(text, pos);
  if (auto at = wp::findRecord(text, raw)) require(*at < text.size(), "a found position lies in the text");

  // File names.
  wp::ParmsConfig parms;
  parms.wpFileType = large ? "M" : "S";
  parms.wpDir = "WP\\";
  for (const std::string& call : {r.callsign, raw}) {
    if (auto name = wp::wpFileName(call, parms)) {
      require(name->size() == parms.wpDir.size() + 5 && name->starts_with(parms.wpDir) && name->ends_with(".WP"),
              "a file name is wpDir, two characters and .WP", *name);
      const unsigned char last = static_cast<unsigned char>((*name)[parms.wpDir.size() + 1]);
      require(last >= 32 && last != 127 && last != '/' && last != '\\', "a file name is a plain name in wpDir", *name);
    }
  }

  // A formatted record survives its store and reads back whole.
  const std::string line = wp::formatRecordLine(r);
  require(line.starts_with("C~" + r.callsign + " ") && line.ends_with(" \r\n"), "a record line's form", line);
  const std::string stored = wp::applyRecordLine(text, line, wp::SaveKind::Store);
  const auto found = wp::findRecord(stored, r.callsign);
  require(found.has_value(), "a stored record is found", stored);
  require(wp::parseRecord(stored, *found) == r, "a stored record reads back as formatted", stored);
  requireOtherLinesKept(text, stored, keyTextOf(line));

  const std::string removed = wp::applyRecordLine(text, line, wp::SaveKind::Remove);
  if (!wp::findRecord(text, r.callsign)) require(removed == text, "removing a record that is not there changes no byte");
  else require(removed.size() < text.size(), "removing a record that is there shortens the text");
  requireOtherLinesKept(text, removed, keyTextOf(line));

  // A raw line (no LF inside; when stored it ends with one, as the pass
  // writes it back) never costs another line.
  std::erase(raw, '\n');
  if (rawKind == wp::SaveKind::Store) raw += "\r\n";
  const std::string rawResult = wp::applyRecordLine(text, raw, rawKind);
  requireOtherLinesKept(text, rawResult, keyTextOf(raw));

  // The same on a real file: storeRecordLine does exactly what
  // applyRecordLine says, and a removal that finds nothing leaves the file
  // alone (same bytes, same inode: not rewritten).
  wp::TempDir& dir = wp::fuzz::scratchDir();
  wp::Files files(dir.path());
  dir.write("0A.WP", text);
  const std::string path = dir.file("0A.WP");
  try {
    const FileState before = stateOf(path);
    wp::storeRecordLine(files, "0a.wp", raw, rawKind);
    const FileState after = stateOf(path);
    require(after.bytes == rawResult, "storeRecordLine writes what applyRecordLine gives");
    if (rawResult == text) require(after.inode == before.inode, "an unchanged file is not rewritten");
    wp::storeRecordLine(files, "0A.WP", line, wp::SaveKind::Store);
    require(stateOf(path).bytes == wp::applyRecordLine(rawResult, line, wp::SaveKind::Store), "a stored line is in the file");
  } catch (const wp::DosError& e) {
    wp::fuzz::broken("no file error on a plain file", e.what());
  }
  return 0;
}
