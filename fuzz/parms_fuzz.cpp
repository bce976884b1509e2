// PARMS.ZQ reader over arbitrary file text. Beyond "no crash": every text
// value is upper-cased, at most 60 characters and (where the rule trims)
// without blanks at either end; the file type is at most one character; the
// size is a signed 16-bit number, bounded to 1..32000 when bounding is asked,
// and bounding changes nothing else.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/parms.h"
#include "fuzz/fuzz_check.h"

using wp::fuzz::require;

namespace {

void checkText(const std::string& v, bool trimmed, const char* what) {
  require(v.size() <= 60, "a value holds at most 60 characters", what);
  for (char c : v) require(!(c >= 'a' && c <= 'z'), "values are upper-cased", what);
  if (trimmed && !v.empty()) require(v.front() != ' ' && v.back() != ' ', "blanks removed at both ends", what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const wp::ParmsConfig bounded = wp::parseParms(text, true);
  const wp::ParmsConfig raw = wp::parseParms(text, false);

  for (const wp::ParmsConfig* p : {&bounded, &raw}) {
    checkText(p->wpDir, true, "wpDir");
    checkText(p->boardSign, true, "boardSign");
    checkText(p->hLookupFile, true, "hLookupFile");
    checkText(p->userFile, true, "userFile");
    checkText(p->msgFile, true, "msgFile");
    checkText(p->msgDir, true, "msgDir");
    checkText(p->boardHierAddr, true, "boardHierAddr");
    checkText(p->wpFileType, false, "wpFileType");
    require(p->wpFileType.size() <= 1, "the file type is one character or empty");
    if (!p->wpFileType.empty()) require(p->wpFileType[0] != ' ', "leading blanks of the file type removed");
    require(p->wpFileSize >= -32768 && p->wpFileSize <= 32767, "the size is a signed 16-bit number");
  }
  require(bounded.wpFileSize != 0 && bounded.wpFileSize <= 32000, "a bounded size is never 0 nor above 32000");
  if (raw.wpFileSize != 0 && raw.wpFileSize <= 32000)
    require(bounded.wpFileSize == raw.wpFileSize, "bounding keeps a size inside the bounds");
  wp::ParmsConfig same = raw;
  same.wpFileSize = bounded.wpFileSize;
  require(same.wpDir == bounded.wpDir && same.wpFileType == bounded.wpFileType &&
              same.boardSign == bounded.boardSign && same.hLookupFile == bounded.hLookupFile &&
              same.userFile == bounded.userFile && same.msgFile == bounded.msgFile &&
              same.msgDir == bounded.msgDir && same.boardHierAddr == bounded.boardHierAddr,
          "bounding the size changes no other field");
  return 0;
}
