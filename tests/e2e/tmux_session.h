#pragma once
// End-to-end test support: a program running in a tmux pane of a given size,
// on a tmux server of its own (its socket in a temporary directory), typed
// at with send-keys and read back with capture-pane, colours included.

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "testing/temp_dir.h"

namespace wp {

// One character cell as tmux shows it: the character and its colours as
// palette numbers (-1: the terminal's default), already mapped back from
// SGR to the DOS order of the screen model (0 black, 1 blue, ... 9 light
// blue, 14 yellow).
struct PaneCell {
  char32_t ch = U' ';
  int fg = -1;
  int bg = -1;
};

struct PaneScreen {
  std::vector<std::vector<PaneCell>> cells;  // rows of cells, from row 1

  int rows() const { return static_cast<int>(cells.size()); }
  // Row `row` (from 1) as UTF-8, trailing blanks removed.
  std::string row(int row) const;
  // `length` characters from (row, col), as UTF-8.
  std::string text(int row, int col, int length) const;
  const PaneCell& at(int row, int col) const;
  // True when `text` stands at (row, col).
  bool has(int row, int col, std::string_view text) const;
  // The first (row, col) where `text` stands; {0, 0} when nowhere.
  std::pair<int, int> find(std::string_view text) const;
  std::string dump() const;  // all rows, for failure messages

  static std::size_t utf8Length(std::string_view s);
};

// Thrown by a wait that timed out, after the failure was recorded: it ends
// the test there instead of letting it go on against a screen it did not
// expect.
struct WaitTimedOut : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class TmuxSession {
 public:
  // True when a tmux program can be run.
  static bool available();

  // Starts `shellCommand` (run by sh in `workDir`) in a cols x rows pane.
  TmuxSession(const std::string& workDir, const std::string& shellCommand, int cols = 80,
              int rows = 25);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Keys by tmux name ("Up", "F1", "Enter", "C-c", "a").
  void key(const std::string& name);
  // Text typed literally.
  void type(const std::string& text);
  // Raw bytes as the terminal would pass them on (any value, invalid UTF-8
  // included).
  void sendBytes(std::string_view bytes);
  void resize(int cols, int rows);

  PaneScreen capture();
  // Captures until `done` holds and returns that capture. When the time runs
  // out first, the test fails at the caller's line with what the screen
  // showed, and stops there (a WaitTimedOut is thrown, which gtest reports).
  // `file` and `line` are the caller's, filled in by the compiler (g++ and
  // clang; the clang of this machine has no std::source_location).
  PaneScreen waitFor(const std::function<bool(const PaneScreen&)>& done, int timeoutMs = 30000,
                     const char* file = __builtin_FILE(), int line = __builtin_LINE());
  // Waits until `text` stands anywhere on the screen, as waitFor.
  PaneScreen waitForText(std::string_view text, int timeoutMs = 30000,
                         const char* file = __builtin_FILE(), int line = __builtin_LINE());
  // Captures until `done` holds and returns that capture; nothing when the
  // time runs out. For a caller to whom a screen that does not come is an
  // answer rather than a failure.
  std::optional<PaneScreen> poll(const std::function<bool(const PaneScreen&)>& done, int timeoutMs);

 private:
  std::string tmux(const std::string& args, int* status = nullptr);
  TempDir socketDir_;
  std::string socket_;
};

// Shell quoting of one word.
std::string shellQuote(std::string_view s);

// Waits until `path` exists and is not empty; false when the time runs out.
bool waitForFile(const std::string& path, int timeoutMs = 30000);
// Checks `done` every few milliseconds until it holds (true) or the time
// runs out (false): for a test that waits on what a program has done to its
// files.
bool waitUntil(const std::function<bool()>& done, int timeoutMs, int everyMs = 5);
std::string readFile(const std::string& path);

}  // namespace wp
