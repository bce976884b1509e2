/*
 * Centres text on a screen row, blanking the row first: the other order would wipe the text and
 * leave the cursor at column 80.
 */
#include "platform/centred_text.h"

#include <string>

namespace wp {

void blankRow(ScreenModel& screen, int row) {
  static const std::string kBlanks(79, ' ');
  screen.locate(row, 1);
  screen.write(kBlanks);
}

void writeCentred(ScreenModel& screen, int row, std::string_view text) {
  screen.locate(row, centreColumn(static_cast<int>(text.size())));
  screen.write(text);
}

void showCentredOnBlankRow(ScreenModel& screen, int row, std::string_view text) {
  blankRow(screen, row);
  writeCentred(screen, row, text);
}

}  // namespace wp
