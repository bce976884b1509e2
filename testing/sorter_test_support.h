#pragma once
// Test support for the sorter's scripted sessions: a board directory with
// PARMS.ZQ and a WP folder, and a scripted platform that keeps a picture of
// the screen each time the sorter looks at the keyboard between two files.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "testing/fault_plan.h"
#include "platform/files/files.h"
#include "testing/scripted_platform.h"
#include "testing/temp_dir.h"
#include "sorter/sorter.h"

namespace wp::sorter_test {

// The screen as the sorter left it between two files.
struct Snapshot {
  std::uint64_t lineEnds = 0;
  int row = 0;
  int col = 0;
  std::vector<std::string> rows;  // rows[1]..rows[25], trailing blanks removed
};

class RecordingPlatform : public ScriptedPlatform {
 public:
  using ScriptedPlatform::ScriptedPlatform;
  std::optional<int> pollKey() override {
    Snapshot s;
    s.lineEnds = screen().lineEnds();
    s.row = screen().row();
    s.col = screen().col();
    s.rows.resize(ScreenModel::kRows + 1);
    for (int r = 1; r <= ScreenModel::kRows; ++r) s.rows[r] = screen().rowTrimmed(r);
    snapshots.push_back(std::move(s));
    return ScriptedPlatform::pollKey();
  }
  std::vector<Snapshot> snapshots;
};

// A board: PARMS.ZQ naming the folder WP as the White Pages directory.
struct Board {
  explicit Board(bool small = true) {
    dir.write("PARMS.ZQ", std::string("ZQ_SIGN=N0HUB\r\n;ZQWPAG_DIR = wp\\\r\n;WP_FILE_TYPE=") +
                              (small ? "S" : "L") + "\r\n");
    dir.mkdir("WP");
  }
  // A White Pages file by its name in the folder ("0A.WP").
  void wp(const std::string& name, const std::string& content) { dir.write("WP/" + name, content); }
  std::string readWp(const std::string& name) const { return dir.read("WP/" + name); }

  TempDir dir;
};

// One run of the sorter on a board.
struct Session {
  explicit Session(Board& board) : files(board.dir.path(), &faults), platform(files) {}
  int run() { return runSorter(platform); }

  FaultPlan faults;
  Files files;
  RecordingPlatform platform;
};

inline std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

}  // namespace wp::sorter_test
