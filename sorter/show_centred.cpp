/*
 * Shortens an overlong text before handing it to showCentredOnBlankRow, so the centring uses the
 * cut length.
 */
#include "sorter/show_centred.h"

#include "platform/centred_text.h"

namespace wp {

void showCentred(ScreenModel& screen, std::string_view text, int row) {
  constexpr std::size_t kMaxText = 78;
  if (text.size() > kMaxText) text = text.substr(0, kMaxText);
  showCentredOnBlankRow(screen, row, text);
}

}  // namespace wp
