// A tiny program on the real terminal platform, for the end-to-end tests of
// the terminal layer: it draws texts and a double-line box at known rows and
// columns in the editor's colours, shows the keys it reads, and on request
// scrolls, pauses, reads a line, sounds a tone or fails.
//
// Keys: S scroll 40 lines; P pause up to 30 s; L read a line; T a 10-second
// tone (silent off a virtual console); X throw an exception that main
// catches; U throw one that nobody catches; Q quit. Every
// key read is listed on row 3. The process id goes to probe.pid in the
// current directory, so a test can signal it.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "platform/files/files.h"
#include "platform/terminal_platform.h"

namespace {

void drawBox(wp::ScreenModel& s, int top, int left, int bottom, int right) {
  s.locate(top, left);
  s.write("\xc9" + std::string(right - left - 1, '\xcd') + "\xbb");
  for (int r = top + 1; r < bottom; ++r) {
    s.locate(r, left);
    s.write("\xba");
    s.locate(r, right);
    s.write("\xba");
  }
  s.locate(bottom, left);
  s.write("\xc8" + std::string(right - left - 1, '\xcd') + "\xbc");
}

void status(wp::ScreenModel& s, int row, const std::string& text) {
  s.locate(row, 1);
  s.write(std::string(79, ' '));
  s.locate(row, 1);
  s.write(text);
}

int run(wp::Platform& p) {
  wp::ScreenModel& s = p.screen();
  s.setColours(14, 9);
  s.clear();
  s.locate(1, 10);
  s.write("PROBE READY");
  drawBox(s, 16, 3, 18, 77);
  s.locate(17, 30);
  s.write("Probe of the terminal");
  s.locate(25, 12);
  s.write("<S>croll <P>ause <L>ine <T>one <X>fail <Q>uit");
  std::string keys = "KEYS:";
  for (;;) {
    s.locate(25, 79);
    int k = p.waitKey();
    keys += " " + std::to_string(k);
    status(s, 3, keys.size() > 79 ? keys.substr(keys.size() - 79) : keys);
    switch (k) {
      case 'S':
        s.locate(1, 1);
        for (int i = 1; i <= 40; ++i) {
          char line[16];
          std::snprintf(line, sizeof line, "LINE %02d", i);
          s.print(line);
          p.pollKey();
        }
        break;
      case 'P': {
        status(s, 4, "PAUSING");
        p.pause(30);
        status(s, 4, p.keyWaiting() ? "PAUSE OVER, KEY WAITING" : "PAUSE OVER");
        break;
      }
      case 'L': {
        status(s, 5, "TYPE:");
        std::string line = p.readLine();
        status(s, 5, "LINE:" + line);
        break;
      }
      case 'T': {
        auto t0 = std::chrono::steady_clock::now();
        p.tone(1000, 182);
        p.bell();
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - t0).count();
        status(s, 6, "TONE MS " + std::to_string(ms));
        break;
      }
      case 'X':
        throw std::runtime_error("probe failure on request");
      case 'U':
        throw std::logic_error("never caught: ends in std::terminate");
      case 'Q':
        status(s, 24, "BYE");
        return 0;
      default:
        break;
    }
  }
}

}  // namespace

int main() {
  if (FILE* f = std::fopen("probe.pid", "w")) {
    std::fprintf(f, "%d\n", static_cast<int>(::getpid()));
    std::fclose(f);
  }
  wp::Files files(".");
  try {
    wp::TerminalPlatform platform(files);
    return run(platform);
  } catch (const wp::ProgramEnd& end) {
    return end.status;
  } catch (const std::runtime_error&) {
    return 3;  // the platform, gone with the unwinding, restored the terminal
  }
}
