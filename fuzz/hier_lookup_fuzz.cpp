// The hierarchical-address lookup over arbitrary lookup files and keys. The
// file is the fuzz text after a filler of chosen length and line shape, so
// keys land before, across and after the edges of the 10,000-byte pieces,
// and lines longer than a piece occur.
//
// Invariants beyond "no crash": a key that occurs nowhere in the file (as
// read, or upper-cased) is left as it is; a completion is the key followed
// by one word of at most 80 bytes that holds no blank, CR or LF (it goes into
// a record line); the table of completions never holds more than 50; the
// cursor stays on the screen.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/byte_text.h"
#include "editor/editor_state.h"
#include "editor/hier_lookup.h"
#include "fuzz/fuzz_check.h"
#include "platform/system/dos_error.h"
#include "testing/scripted_platform.h"

using wp::fuzz::require;

namespace {

void checkOne(wp::EditorState& ed, const std::string& file, const std::string& key) {
  std::string homeBoard = key;
  try {
    wp::lookupHierAddress(ed, ed.writer(), homeBoard);
  } catch (const wp::DosError& e) {
    wp::fuzz::broken("a lookup file that exists is read without error", e.what());
  }
  const bool fromTable = ed.maintenance.hierAddressCache.size() > 0 && homeBoard != key &&
                         homeBoard.compare(0, key.size() + 1, key + ".") == 0;
  require(ed.maintenance.hierAddressCache.size() <= wp::kHierCacheSize, "at most 50 completions are remembered");
  require(ed.screen().row() >= 1 && ed.screen().row() <= 25, "cursor on the screen");
  if (homeBoard == key || fromTable) return;
  require(homeBoard.compare(0, key.size(), key) == 0, "a completion begins with the key", homeBoard);
  const std::string word = homeBoard.substr(key.size());
  require(word.size() <= wp::kHierWindow, "the completing word is at most 80 bytes", word);
  require(word.find_first_of(" \r\n") == std::string::npos, "the completing word holds no blank or line end", word);
  const bool occurs = (file + "\r\n").find(key) != std::string::npos ||
                      (wp::upperCaseAscii(file) + "\r\n").find(key) != std::string::npos;
  require(occurs, "only a key that occurs in the file is completed", key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  // Keys as the maintenance pass hands them over: a home BBS without "."
  // (a record's value, so without blanks).
  std::string key1 = in.ConsumeRandomLengthString(100);
  std::string key2 = in.ConsumeRandomLengthString(100);
  for (std::string* k : {&key1, &key2}) std::erase_if(*k, [](char c) { return c == ' ' || c == '.'; });
  const std::size_t fillerLength = in.ConsumeIntegralInRange<std::size_t>(0, 3 * wp::kHierPieceSize);
  const std::size_t lineLength = in.ConsumeIntegralInRange<std::size_t>(1, 2 * wp::kHierPieceSize);
  const std::string tail = in.ConsumeRemainingBytesAsString();

  std::string file;
  file.reserve(fillerLength + tail.size());
  while (file.size() < fillerLength) {
    const std::size_t n = std::min(lineLength, fillerLength - file.size());
    file.append(n, 'f');
    if (file.size() < fillerLength) file += "\r\n";
  }
  file += tail;

  wp::TempDir& dir = wp::fuzz::scratchDir();
  dir.write("HLOOKUP.DAT", file);
  wp::Files files(dir.path());
  wp::ScriptedPlatform pf(files);
  wp::EditorState ed(pf);
  ed.parms.hLookupFile = "HLOOKUP.DAT";
  checkOne(ed, file, key1);
  checkOne(ed, file, key2);
  checkOne(ed, file, key1);  // again: now perhaps from the table
  return 0;
}
