#pragma once
// Test support for scripted sessions of the editor: a board directory in a
// temporary folder (PARMS.ZQ, a WP directory, a private runtime directory
// for multiplex services), the scripted platform over
// it, and a few readers of the screen model.

#include <filesystem>
#include <string>
#include <string_view>

#include "testing/fault_plan.h"
#include "editor/editor.h"
#include "testing/scripted_platform.h"
#include "testing/temp_dir.h"
#include "testing/parms_zq.h"

namespace wp {

struct BoardSettings {
  bool small = false;
  std::string wpDir = "WP/";
  std::string boardSign = "N0HUB";
  std::string boardHierAddr = ".#NOCAL.CA.USA.NA";
};

inline std::string parmsText(const BoardSettings& s) {
  return parmsZq({.wpDir = s.wpDir, .fileType = s.small ? 'S' : 'L', .sign = s.boardSign, .hierAddr = s.boardHierAddr});
}

class TestBoard {
 public:
  explicit TestBoard(const BoardSettings& s = {}) : files(dir.path(), &faults), pf(files) {
    dir.write("PARMS.ZQ", parmsText(s));
    dir.mkdir("WP");
    // A runtime directory of the test's own, so that no service of the
    // machine answers unless the test starts one there.
    dir.mkdir("run");
    std::filesystem::permissions(dir.file("run"), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    pf.setEnv("XDG_RUNTIME_DIR", dir.file("run"));
  }

  int run() { return runEditor(pf); }

  ScreenModel& screen() { return pf.screen(); }
  std::string row(int r) { return screen().rowTrimmed(r); }
  // `n` characters of a row from column `col`.
  std::string at(int row, int col, std::size_t n) {
    return screen().rowText(row).substr(static_cast<std::size_t>(col - 1), n);
  }
  bool screenBlank() {
    for (int r = 1; r <= ScreenModel::kRows; ++r)
      if (!row(r).empty()) return false;
    return true;
  }

  TempDir dir;
  FaultPlan faults;
  Files files;
  ScriptedPlatform pf;
};

}  // namespace wp
