#include "platform/centred_text.h"

#include <string>

namespace wp {

int centreColumn(int length) {
  // Twice the exact column is 80 - length; halve it, sending a half to the
  // even neighbour. Floor division keeps this right for lengths past 80 too.
  int twice = 80 - length;
  int lower = twice >= 0 ? twice / 2 : -((-twice + 1) / 2);
  if (twice % 2 == 0) return lower;
  return lower % 2 == 0 ? lower : lower + 1;
}

void blankRow(ScreenModel& screen, int row) {
  static const std::string kBlanks(79, ' ');
  screen.locate(row, 1);
  screen.write(kBlanks);
}

void writeCentred(ScreenModel& screen, int row, std::string_view text) {
  screen.locate(row, centreColumn(static_cast<int>(text.size())));
  screen.write(text);
}

void showCentred(ScreenModel& screen, int row, std::string_view text) {
  constexpr std::size_t kMaxText = 78;
  if (text.size() > kMaxText) text = text.substr(0, kMaxText);
  blankRow(screen, row);
  writeCentred(screen, row, text);
}

}  // namespace wp
