// The maintenance pass over arbitrary White Pages file content and lookup
// files, through the scripted platform: its line splitting, its record
// checks and every change it writes back.
//
// Input (FuzzedDataProvider): the text of 0A.WP and 0B.WP (SMALL set), the
// lookup file, the criterion (none, date purge, keep or delete filter, home
// BBS change) with its texts, and the answers to the pass's questions.
//
// Invariants beyond "no crash": no file error on plain files; every piece of
// text of the files as they were (between line ends, CR or LF) is still in
// its file, or the record it holds was stored again under its callsign (a
// repair, a home BBS change), or it is in VARNEL.REJ; every line the files hold afterwards is one they held before
// or a record line the pass wrote (behind the head of an old line when the
// key was found inside it); VARNEL.REJ holds only text of the files;
// the cursor stays on the screen.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "common/parms.h"
#include "editor/editor_state.h"
#include "editor/maintenance_pass.h"
#include "fuzz/fuzz_check.h"
#include "platform/system/dos_error.h"
#include "testing/scripted_platform.h"
#include "testing/parms_zq.h"
#include "testing/record_fate.h"

using wp::fuzz::require;

namespace {

bool holdsText(std::string_view line) {
  for (char c : line)
    if (static_cast<unsigned char>(c) > 32) return true;
  return false;
}

std::string withoutLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return std::string(line);
}

// The text of a line cut at every CR and LF.
std::vector<std::string> piecesOf(std::string_view line) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at <= line.size()) {
    const std::size_t end = std::min(line.find_first_of("\r\n", at), line.size());
    out.emplace_back(line.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// "C~" + callsign + " " of a line, or empty.
std::string keyOf(std::string_view line) {
  if (line.substr(0, 2) != "C~") return {};
  const std::size_t blank = line.find(' ');
  return blank == std::string_view::npos ? std::string() : std::string(line.substr(0, blank + 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string fileA = in.ConsumeRandomLengthString(3000);
  const std::string fileB = in.ConsumeRandomLengthString(3000);
  const std::string lookup = in.ConsumeRandomLengthString(1000);
  const int criterion = in.ConsumeIntegralInRange(0, 4);
  // The dialogs' texts as a typed line gives them: bytes 32..255.
  std::string text1 = in.ConsumeRandomLengthString(40);
  std::string text2 = in.ConsumeRandomLengthString(40);
  for (std::string* t : {&text1, &text2}) std::erase_if(*t, [](char ch) { return static_cast<unsigned char>(ch) < 32; });
  const bool askFirst = in.ConsumeBool();
  const std::string answers = in.ConsumeRandomLengthString(40);

  wp::TempDir& dir = wp::fuzz::scratchDir();
  std::filesystem::remove_all(dir.file("WP"));
  std::filesystem::remove(dir.file("VARNEL.REJ"));
  dir.mkdir("WP");
  dir.write("WP/0A.WP", fileA);
  dir.write("WP/0B.WP", fileB);
  dir.write("HLOOKUP.TXT", lookup);

  wp::Files files(dir.path());
  wp::ScriptedPlatform pf(files);
  for (char c : answers) pf.keyAfterLineEnds(static_cast<unsigned char>(c), std::numeric_limits<std::uint64_t>::max());
  wp::EditorState ed(pf);
  ed.parms = wp::parseParms(wp::parmsZq({.lookupFile = "HLOOKUP.TXT"}));
  ed.maintenance.startLetter = 'A';
  wp::PassCriteria& c = ed.maintenance.criteria;
  c.askFirst = askFirst;
  switch (criterion) {
    case 1:
      c.purgeByDate = true;
      c.purgeDate = text1;
      break;
    case 2:
    case 3:
      c.filterOn = true;
      c.filterKeeps = criterion == 3;
      c.filterSelections = {text1, text2, "", "", ""};
      break;
    case 4:
      c.changeHome = true;
      c.oldHomeBoard = text1;
      c.newHomeAddress = text2;
      break;
    default:
      break;
  }

  try {
    wp::runMaintenancePass(ed);
  } catch (const wp::ProgramEnd&) {
    // The answers ran out at a question: the pass stops there.
  } catch (const wp::DosError& e) {
    wp::fuzz::broken("no file error on plain files", e.what());
  }
  require(pf.screen().row() >= 1 && pf.screen().row() <= 25, "cursor on the screen");

  const std::string rejects = dir.exists("VARNEL.REJ") ? dir.read("VARNEL.REJ") : "";
  for (const auto& [name, before] : {std::pair<const char*, const std::string&>{"WP/0A.WP", fileA},
                                     std::pair<const char*, const std::string&>{"WP/0B.WP", fileB}}) {
    const std::string after = dir.exists(name) ? dir.read(name) : "";
    const std::vector<std::string> afterLines = wp::linesWithEnds(after);
    // Piece by piece (the pass ends a line at a CR, the file at an LF): a
    // piece with text is still in the file, or the record it holds was
    // stored again (its key is in the file), or it is in VARNEL.REJ.
    for (const std::string& piece : piecesOf(before)) {
      if (!holdsText(piece)) continue;
      const bool kept = after.find(piece) != std::string::npos;
      const bool rejected = rejects.find(piece) != std::string::npos;
      bool restored = false;
      for (std::size_t p = piece.find("C~"); !restored && p != std::string::npos; p = piece.find("C~", p + 1)) {
        const std::string key = keyOf(std::string_view(piece).substr(p));
        restored = !key.empty() && after.find(key) != std::string::npos;
      }
      require(kept || restored || rejected, "every record stays in its file or goes to VARNEL.REJ", piece);
    }
    // Every line is an old one, or a record line the pass wrote, perhaps
    // behind the head of an old line that held its key.
    for (const std::string& a : afterLines) {
      bool known = before.find(withoutLineEnd(a)) != std::string::npos;
      for (std::size_t p = a.find("C~"); !known && p != std::string::npos; p = a.find("C~", p + 1))
        known = a.ends_with(" \r\n") && before.find(a.substr(0, p)) != std::string::npos;
      require(known, "a file holds only its lines and record lines", a);
    }
  }
  for (const std::string& entry : wp::linesWithEnds(rejects)) {
    for (const std::string& piece : piecesOf(entry))
      require(fileA.find(piece) != std::string::npos || fileB.find(piece) != std::string::npos,
              "VARNEL.REJ holds only text of the files", entry);
  }
  return 0;
}
