/*
 * Writes message lines and a redrawn download bar to one stdio stream. downloadBegins resets the
 * figures and the clock, downloadGoesOn stores the latest figures and redraws at intervals, and
 * downloadEnds draws the last ones and ends the row. drawn_ links them: it is true while the
 * cursor stands on an unfinished bar, so line() knows to end that row before it prints.
 */
#include "callbook/update_progress.h"

#include <algorithm>

namespace wp {

namespace {

constexpr int kBarWidth = 24;

}  // namespace

std::string sizeText(std::int64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " B";
  const char* units[] = {"KiB", "MiB", "GiB", "TiB"};
  double value = static_cast<double>(bytes) / 1024;
  int unit = 0;
  while (value >= 1024 && unit < 3) value /= 1024, ++unit;
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
  return text;
}

void UpdateProgress::line(const std::string& text) {
  if (drawn_) std::fputc('\n', out_), drawn_ = false;
  std::fprintf(out_, "callbookd-update: %s\n", text.c_str());
  std::fflush(out_);
}

void UpdateProgress::quietLine(const std::string& text) {
  if (!terminal_) line(text);
}

void UpdateProgress::downloadBegins(const std::string& name) {
  name_ = name;
  drawn_ = false;
  received_ = expected_ = 0;
  start_ = std::chrono::steady_clock::now();
  lastDrawn_ = {};
}

void UpdateProgress::downloadGoesOn(std::int64_t received, std::int64_t expected) {
  if (!terminal_) return;
  received_ = received;
  expected_ = expected;
  const auto now = std::chrono::steady_clock::now();
  // The first bar is drawn at once, later ones at least 200 ms apart. The figures are stored
  // before this return, so downloadEnds can still show those skipped here.
  if (drawn_ && now - lastDrawn_ < std::chrono::milliseconds(200)) return;
  lastDrawn_ = now;
  drawBar(received, expected);
}

void UpdateProgress::drawBar(std::int64_t received, std::int64_t expected) {
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  const std::int64_t rate = seconds > 0 ? static_cast<std::int64_t>(static_cast<double>(received) / seconds) : 0;
  std::string bar(kBarWidth, ' ');
  if (expected > 0) {
    // Capped at 1, as more bytes than announced would overfill the bar; 1536 of 3072 fills 12 of
    // 24.
    const auto filled = static_cast<int>(kBarWidth * std::min<double>(1, double(received) / double(expected)));
    bar.replace(0, static_cast<std::size_t>(filled), static_cast<std::size_t>(filled), '#');
  }
  const std::string size = sizeText(received) + (expected > 0 ? " of " + sizeText(expected) : "");
  std::fprintf(out_, "\r\033[K%-14s [%s] %s  %s/s", name_.c_str(), bar.c_str(), size.c_str(), sizeText(rate).c_str());
  std::fflush(out_);
  drawn_ = true;
}

void UpdateProgress::downloadEnds() {
  if (!drawn_) return;
  drawBar(received_, expected_);  // as it ended
  std::fputc('\n', out_);
  std::fflush(out_);
  drawn_ = false;
}

}  // namespace wp
