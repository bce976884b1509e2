#include "platform/platform.h"

#include <time.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace wp {

namespace {
constexpr std::size_t kMaxLine = 255;
}

std::string Platform::readLine() {
  std::string line;
  ScreenModel& s = screen();
  for (;;) {
    const int k = waitKey();
    if (k == kKeyEnter || k == '\n') return line;
    if (k == kKeyBackspace || k == 127) {
      if (line.empty()) continue;
      line.pop_back();
      // The cell of the byte taken back: left of the cursor, or column 80 of
      // the row above when the byte wrapped (on row 25 a wrap stays on the
      // row, so it is column 80 of row 25).
      int row = s.row();
      int col = s.col();
      if (!s.wrapPending()) {
        if (col > 1) {
          --col;
        } else {
          col = ScreenModel::kCols;
          if (row > 1 && row < ScreenModel::kRows) --row;
        }
      }
      s.locate(row, col);
      s.write(" ");
      s.locate(row, col);
      continue;
    }
    if (k < 32 || k > 255 || line.size() >= kMaxLine) continue;
    const char c = static_cast<char>(static_cast<unsigned char>(k));
    line.push_back(c);
    s.write(std::string_view(&c, 1));
  }
}

void Platform::wait(double seconds) {
  if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

Date Platform::today() {
  const time_t now = ::time(nullptr);
  struct tm tm{};
  ::localtime_r(&now, &tm);
  return Date{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

std::optional<std::string> Platform::env(std::string_view name) {
  const char* v = std::getenv(std::string(name).c_str());
  if (!v) return std::nullopt;
  return std::string(v);
}

void Platform::multiplex(Registers& regs, std::string_view request, std::string* reply) {
  multiplexCall(env("XDG_RUNTIME_DIR").value_or(""), regs, request, reply);
}

}  // namespace wp
