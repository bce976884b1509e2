/*
 * Drives a terminal program by running the tmux command for each action and turning the captured
 * pane back into cells that tests can compare. Input goes out through send-keys. On the way back,
 * capture() splits the output into lines, decodes the UTF-8 and follows the colour sequences to
 * fill a PaneScreen. The waits are built on poll(), which captures again and again until a
 * condition holds. Each session talks to its own server through socket_, so the constructor must
 * have succeeded before anything is sent.
 */
#include "tests/e2e/tmux_session.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/text/cp437.h"
#include "testing/sgr_colour.h"

namespace wp {
namespace {

// The pane's colours: -1 is the terminal's default. Besides the codes the
// renderer sends, tmux may report a colour as 38;5;N or 48;5;N.
void applySgr(const std::string& params, int& fg, int& bg) {
  std::vector<int> n;
  std::string cur;
  // The added ";" closes the last number, so "1;31" gives {1, 31}. An empty parameter counts as 0,
  // so a bare ESC [ m gives {0}.
  for (char c : params + ";") {
    if (c == ';' || c == ':') {
      n.push_back(cur.empty() ? 0 : std::atoi(cur.c_str()));
      cur.clear();
    } else {
      cur += c;
    }
  }
  SgrColour colour{fg, bg};
  for (std::size_t i = 0; i < n.size(); ++i) {
    const int p = n[i];
    if ((p == 38 || p == 48) && i + 2 < n.size() && n[i + 1] == 5) {
      const int v = n[i + 2];
      // Numbers 8 to 15 are the bright half: the low three bits are reordered and 8 is added back,
      // so bright blue, 12, becomes 8 + 1 = 9. From 16 up the palette number is kept.
      const int dos = v < 8 ? dosOfAnsi(v) : v < 16 ? 8 + dosOfAnsi(v - 8) : v;
      (p == 38 ? colour.fg : colour.bg) = dos;
      // Steps over the 5 and the N, which would otherwise be read as codes of their own.
      i += 2;
    } else {
      applySgrCode(p, colour, SgrColour{-1, -1});
    }
  }
  fg = colour.fg;
  bg = colour.bg;
}

std::vector<char32_t> decodeUtf8(std::string_view s) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length: É is C3 89, two bytes, so 03 shifted left by 6 joined with
    // 09 gives C9. A stray continuation byte counts as one character, and a sequence cut off by
    // the end of the text yields what was there.
    int len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < len && i + k < s.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += static_cast<std::size_t>(len);
  }
  return out;
}

}  // namespace

std::size_t PaneScreen::utf8Length(std::string_view s) { return decodeUtf8(s).size(); }

const PaneCell& PaneScreen::at(int row, int col) const {
  // Static because a reference to it is returned. Positions off the screen or past a row's end
  // read as a space in default colours, so callers need no range check.
  static const PaneCell blank;
  if (row < 1 || row > rows()) return blank;
  const auto& r = cells[row - 1];
  if (col < 1 || col > static_cast<int>(r.size())) return blank;
  return r[col - 1];
}

std::string PaneScreen::text(int row, int col, int length) const {
  std::string s;
  for (int c = col; c < col + length; ++c) s += encodeUtf8(at(row, c).ch);
  return s;
}

bool PaneScreen::has(int row, int col, std::string_view t) const {
  // The length is counted in characters, not bytes: "╔═════" is 6 cells but 18 bytes.
  return text(row, col, static_cast<int>(utf8Length(t))) == t;
}

std::string PaneScreen::row(int r) const {
  std::string s = text(r, 1, r >= 1 && r <= rows() ? static_cast<int>(cells[r - 1].size()) : 0);
  // On a row of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole string
  // is erased.
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

std::pair<int, int> PaneScreen::find(std::string_view t) const {
  for (int r = 1; r <= rows(); ++r) {
    std::vector<char32_t> want = decodeUtf8(t);
    const auto& cs = cells[r - 1];
    // Written as a sum because cs.size() - want.size() would wrap around on a row shorter than the
    // text. A match has to lie within one row.
    for (std::size_t c = 0; c + want.size() <= cs.size(); ++c) {
      bool ok = true;
      for (std::size_t k = 0; ok && k < want.size(); ++k) ok = cs[c + k].ch == want[k];
      if (ok) return {r, static_cast<int>(c) + 1};
    }
  }
  return {0, 0};
}

std::string PaneScreen::dump() const {
  std::string s;
  for (int r = 1; r <= rows(); ++r) {
    s += (r < 10 ? " " : "") + std::to_string(r) + "|" + row(r) + "\n";
  }
  return s;
}

std::string shellQuote(std::string_view s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') {
      // Closes the quotes, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
      q += "'\\''";
    } else {
      q += c;
    }
  }
  return q + "'";
}

bool TmuxSession::available() { return std::system("tmux -V >/dev/null 2>&1") == 0; }

TmuxSession::TmuxSession(const std::string& workDir, const std::string& shellCommand, int cols,
                         int rows)
    : socket_(socketDir_.file("tmux.sock")) {
  int status = 0;
  // The command is quoted as one word for the shell that popen starts; tmux then hands it to a
  // shell in the pane.
  tmux("new-session -d -s e2e -x " + std::to_string(cols) + " -y " + std::to_string(rows) +
           " -c " + shellQuote(workDir) + " " + shellQuote(shellCommand),
       &status);
  if (status != 0) throw std::runtime_error("tmux new-session failed");
  tmux("set-option -g status off");
  // Keeps the pane after its program has ended, so that its last screen can still be captured.
  tmux("set-option -g remain-on-exit on");
}

// Runs before the members are destroyed, so the socket's directory still exists when tmux is
// called.
TmuxSession::~TmuxSession() { tmux("kill-server"); }

// The arguments go into a shell command as they stand, so callers quote whatever may hold special
// characters. The status is the raw one from pclose, or -1 when popen fails; error messages are
// mixed into the returned output.
std::string TmuxSession::tmux(const std::string& args, int* status) {
  std::string cmd = "tmux -S " + shellQuote(socket_) + " -f /dev/null " + args + " 2>&1";
  std::string out;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int st = ::pclose(p);
    if (status) *status = st;
  } else if (status) {
    *status = -1;
  }
  return out;
}

void TmuxSession::key(const std::string& name) { tmux("send-keys -t e2e " + shellQuote(name)); }

void TmuxSession::type(const std::string& text) {
  // With -l tmux looks up no key names, so "Enter" is typed as five letters.
  tmux("send-keys -t e2e -l " + shellQuote(text));
}

void TmuxSession::sendBytes(std::string_view bytes) {
  if (bytes.empty()) return;
  static const char kHex[] = "0123456789abcdef";
  std::string args = "send-keys -t e2e -H";
  // Unsigned, so that b >> 4 stays within 0 to 15 as an index; byte C3 becomes the argument c3.
  for (unsigned char b : bytes) {
    args += ' ';
    args += kHex[b >> 4];
    args += kHex[b & 15];
  }
  tmux(args);
}

void TmuxSession::resize(int cols, int rows) {
  tmux("resize-window -t e2e -x " + std::to_string(cols) + " -y " + std::to_string(rows));
}

PaneScreen TmuxSession::capture() {
  // -e keeps the colour sequences and -N the trailing spaces, whose background colours tests check
  // too.
  std::string raw = tmux("capture-pane -p -e -N -t e2e");
  PaneScreen screen;
  std::istringstream lines(raw);
  std::string line;
  // Declared outside the line loop because a colour set on one row stays in force on the next
  // until a sequence changes it.
  int fg = -1, bg = -1;
  while (std::getline(lines, line)) {
    std::vector<PaneCell> row;
    std::string text;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
        std::size_t j = i + 2;
        while (j < line.size() && !(line[j] >= 0x40 && line[j] <= 0x7E)) ++j;
        if (j < line.size() && line[j] == 'm') {
          // The text gathered so far was written in the old colours, so it becomes cells before
          // applySgr changes them.
          for (char32_t cp : decodeUtf8(text)) row.push_back(PaneCell{cp, fg, bg});
          text.clear();
          applySgr(line.substr(i + 2, j - i - 2), fg, bg);
        }
        // Skips the sequence up to its final byte, whether or not it was a colour. One that is not
        // finished on its line takes the rest of the line with it.
        i = j;
        continue;
      }
      text += line[i];
    }
    for (char32_t cp : decodeUtf8(text)) row.push_back(PaneCell{cp, fg, bg});
    screen.cells.push_back(std::move(row));
  }
  return screen;
}

std::optional<PaneScreen> TmuxSession::poll(const std::function<bool(const PaneScreen&)>& done,
                                            int timeoutMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    PaneScreen s = capture();
    // Tested before the clock, so a timeout of 0 still gives one capture and one check.
    if (done(s)) return s;
    if (std::chrono::steady_clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
}

namespace {

[[noreturn]] void timedOut(const std::string& what, int timeoutMs, const PaneScreen& shown,
                           const char* file, int line) {
  ADD_FAILURE_AT(file, line) << "waited " << timeoutMs << " ms in vain for " << what
                             << "; the screen showed:\n"
                             << shown.dump();
  throw WaitTimedOut("waited in vain for " + what + " (" + file + ":" + std::to_string(line) + ")");
}

}  // namespace

PaneScreen TmuxSession::waitFor(const std::function<bool(const PaneScreen&)>& done, int timeoutMs,
                                const char* file, int line) {
  if (std::optional<PaneScreen> s = poll(done, timeoutMs)) return *s;
  // This is a fresh capture, so the screen reported may be later than the last one poll() tested.
  timedOut("the screen the test waits for", timeoutMs, capture(), file, line);
}

PaneScreen TmuxSession::waitForText(std::string_view text, int timeoutMs, const char* file,
                                    int line) {
  std::string t(text);
  if (std::optional<PaneScreen> s = poll([&](const PaneScreen& p) { return p.find(t).first != 0; }, timeoutMs))
    return *s;
  timedOut("\"" + t + "\"", timeoutMs, capture(), file, line);
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs, int everyMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(everyMs));
  }
}

bool waitForFile(const std::string& path, int timeoutMs) {
  return waitUntil(
      [&] {
        struct stat st;
        // The shell creates a redirected file empty before the command writes to it, so existence
        // alone would be too early a sign.
        return ::stat(path.c_str(), &st) == 0 && st.st_size > 0;
      },
      timeoutMs, 40);
}

std::string readFile(const std::string& path) {
  // Binary keeps the bytes as stored. A file that cannot be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace wp
