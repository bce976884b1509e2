// line_length_bench: the callbook loader on files of 1 MiB to 128 MiB made
// of long lines, each against the same load of the file half its size (the
// reference, measured in the same run) and against reading the file once in
// chunks. Linear time shows as a doubling ratio near 2 (below it while the
// fixed cost of a load, its threads, still counts); quadratic reading of
// long lines would give 4.
//
//  - "longest lines": the file made of lines of 64 KiB, the longest the
//    loader takes (each an entity line with a call sign), loaded whole;
//  - "one line": the file one line without a line end, which the loader
//    refuses as damaged data once the line passes 64 KiB, whatever the size
//    of the file: its time stays flat.
//
// Best of three for each figure. Figures only; nothing is asserted.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "callbook/licence_loader.h"
#include "platform/system/dos_error.h"
#include "platform/files/files.h"
#include "testing/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

template <class F>
double bestOfThree(F&& f) {
  double best = 1e9;
  for (int i = 0; i < 3; ++i) {
    const auto start = Clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

// Reads the file front to back in 256 KiB pieces, as the loader's reader does.
void readThrough(const std::string& path) {
  wp::Files files(".");
  const std::unique_ptr<wp::Files::Reader> reader = files.openReader(path, false);
  std::int64_t at = 0;
  for (;;) {
    const std::string piece = reader->readAt(at, 256 << 10);
    if (piece.empty()) return;
    at += static_cast<std::int64_t>(piece.size());
  }
}

std::string longestLine(std::size_t n) {
  std::string line = "EN|" + std::to_string(n) + "|||K" + std::to_string(n % 10) + "AB" +
                     static_cast<char>('A' + n % 26) + "|L|L1|X|ANN|Q|DOE|||||1 MAIN ST|DOVER|DE|19901|";
  line.append(64 * 1024 - line.size() - 1, 'x');
  return line + "\n";
}

}  // namespace

int main() {
  wp::TempDir dir;
  const std::string path = dir.file("EN.dat");
  std::printf("callbook loader on long lines: load time, its ratio to the load of half the size\n"
              "(linear: 2 at most; quadratic: 4), and the time to read the file once\n");
  std::printf("%8s  %-38s  %-38s\n", "size", "longest lines (64 KiB each)", "one line (refused past 64 KiB)");
  double lastLong = 0, lastOne = 0;
  for (std::size_t mib = 1; mib <= 128; mib *= 2) {
    std::string text;
    for (std::size_t n = 0; text.size() + 64 * 1024 <= mib << 20; ++n) text += longestLine(n);
    dir.write("EN.dat", text);
    const double read = bestOfThree([&] { readThrough(path); });
    const double load = bestOfThree([&] { wp::loadCallbook({path}); });
    text.assign(mib << 20, 'x');
    text.replace(0, 20, "EN|1|||K1ABC|L|L1|X|");
    dir.write("EN.dat", text);
    text.clear();
    const double readOne = bestOfThree([&] { readThrough(path); });
    const double refuse = bestOfThree([&] {
      try {
        wp::loadCallbook({path});
        std::printf("  one line of %zu MiB loaded: not refused\n", mib);
      } catch (const wp::DosError&) {
      }
    });
    char a[80], b[80];
    if (mib == 1) {
      std::snprintf(a, sizeof a, "%.4f s         read %.4f s", load, read);
      std::snprintf(b, sizeof b, "%.4f s         read %.4f s", refuse, readOne);
    } else {
      std::snprintf(a, sizeof a, "%.4f s  x%.2f  read %.4f s", load, load / lastLong, read);
      std::snprintf(b, sizeof b, "%.4f s  x%.2f  read %.4f s", refuse, refuse / lastOne, readOne);
    }
    lastLong = load;
    lastOne = refuse;
    std::printf("%5zu MiB  %-38s  %s\n", mib, a, b);
  }
  return 0;
}
