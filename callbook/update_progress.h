#pragma once
// What callbookd-update tells while it works, on standard error, each line
// starting with the program's name. On a terminal a download shows one bar
// (name, bytes, rate) redrawn in place, and a file that has not changed
// shows nothing; without one, each file fetched, kept or removed is one
// line and no bar is drawn.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace wp {

class UpdateProgress {
 public:
  UpdateProgress(std::FILE* out, bool terminal) : out_(out), terminal_(terminal) {}

  bool terminal() const { return terminal_; }
  // One line: "callbookd-update: TEXT".
  void line(const std::string& text);
  // A line that a terminal leaves out (a file that has not changed).
  void quietLine(const std::string& text);

  // A download of `name` begins, goes on (bytes so far, the announced size
  // or 0), ends (its bar, if any, is finished).
  void downloadBegins(const std::string& name);
  void downloadGoesOn(std::int64_t received, std::int64_t expected);
  void downloadEnds();

 private:
  void drawBar(std::int64_t received, std::int64_t expected);

  std::FILE* out_;
  bool terminal_;
  std::string name_;
  bool drawn_ = false;
  std::int64_t received_ = 0, expected_ = 0;  // as last told
  std::chrono::steady_clock::time_point start_{}, lastDrawn_{};
};

// A size in words for people: "512 B", "1.5 KiB", "148.2 MiB".
std::string sizeText(std::int64_t bytes);

}  // namespace wp
