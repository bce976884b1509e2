#pragma once
// Test support for the maintenance pass and menu: a board directory (PARMS.ZQ,
// WP/, a lookup file) in a temporary folder, an editor state over a scripted
// platform, and readers for what a pass leaves behind (the screen as it
// stood before the summary, the files, the reject file).

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "testing/fault_plan.h"
#include "common/byte_text.h"
#include "common/parms.h"
#include "editor/editor.h"
#include "editor/editor_state.h"
#include "editor/maintenance_pass.h"
#include "testing/scripted_platform.h"
#include "testing/temp_dir.h"
#include "testing/parms_zq.h"

namespace wp {

// A key that waitKey() takes but pollKey() never sees: an answer to a
// question, not a key pressed to pause the pass.
inline constexpr std::uint64_t kNeverWaiting = std::numeric_limits<std::uint64_t>::max();

// The scripted platform with a record of the screen each time the pass
// looks for a waiting key between records, up to the bell of the summary, so
// a test can read the progress lines after the summary has cleared them.
class PassPlatform : public ScriptedPlatform {
 public:
  using ScriptedPlatform::ScriptedPlatform;

  void bell() override {
    summaryRung = true;
    ScriptedPlatform::bell();
  }

  std::optional<int> pollKey() override {
    if (summaryRung) return ScriptedPlatform::pollKey();
    std::vector<std::string> rows;
    for (int r = 1; r <= ScreenModel::kRows; ++r) rows.push_back(screen().rowTrimmed(r));
    snapshots.push_back(std::move(rows));
    return ScriptedPlatform::pollKey();
  }

  // Answers for the pass's questions (see kNeverWaiting).
  PassPlatform& answers(std::string_view ks) {
    for (char c : ks) keyAfterLineEnds(static_cast<unsigned char>(c), kNeverWaiting);
    return *this;
  }

  // The work area (rows 1..24) at the last record boundary, or at the
  // boundary numbered `i`, without the blank rows above and below the
  // progress lines.
  std::vector<std::string> lastWorkArea() const {
    return snapshots.empty() ? std::vector<std::string>{} : workArea(snapshots.size() - 1);
  }
  std::vector<std::string> workArea(std::size_t i) const {
    std::vector<std::string> rows = snapshots.at(i);
    rows.pop_back();  // row 25
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    std::size_t first = 0;
    while (first < rows.size() && rows[first].empty()) ++first;
    return {rows.begin() + static_cast<std::ptrdiff_t>(first), rows.end()};
  }

  std::vector<std::vector<std::string>> snapshots;  // rows 1..25 each
  bool summaryRung = false;
};

struct MaintenanceBoardSettings {
  bool small = true;
  std::string lookupFile = "HLOOKUP.TXT";
};

class MaintenanceBoard {
 public:
  explicit MaintenanceBoard(const MaintenanceBoardSettings& s = {})
      : files(dir.path(), &faults), pf(files), ed(pf) {
    const std::string parms = parmsZq({.fileType = s.small ? 'S' : 'L',
                                       .sign = "N0BBS",
                                       .hierAddr = ".#NOCAL.CA.USA.NA",
                                       .lookupFile = s.lookupFile});
    dir.write("PARMS.ZQ", parms);
    dir.mkdir("WP");
    ed.parms = parseParms(parms);
  }

  void wp(std::string_view name, std::string_view content) {
    dir.write("WP/" + std::string(name), content);
  }
  std::string wpText(std::string_view name) const { return dir.read("WP/" + std::string(name)); }
  bool wpExists(std::string_view name) const { return dir.exists("WP/" + std::string(name)); }
  void lookup(std::string_view content) { dir.write("HLOOKUP.TXT", content); }
  std::string rejects() const { return dir.exists("VARNEL.REJ") ? dir.read("VARNEL.REJ") : ""; }

  // Runs one pass with the criteria as set; the script may end it early
  // (true when it ran to its end, summary included, or the operator quit;
  // false when the script ran out at a question).
  bool pass() {
    pf.summaryRung = false;
    pf.snapshots.clear();
    try {
      next = runMaintenancePass(ed);
      return true;
    } catch (const ProgramEnd&) {
      return false;
    }
  }
  Next next = Next::End;

  // The summary's title line, inside its frame.
  std::string summary() {
    return std::string(trimBlanks(pf.screen().rowText(17).substr(3, 73)));
  }

  TempDir dir;
  FaultPlan faults;
  Files files;
  PassPlatform pf;
  EditorState ed;
};

// An entry of the reject file for a record line that ends with its CR.
inline std::string rejectEntry(std::string_view line) { return std::string(line) + "\r\n"; }

}  // namespace wp
