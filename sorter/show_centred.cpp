#include "sorter/show_centred.h"

#include <string>

namespace wp {

void showCentred(ScreenModel& screen, std::string_view text, int row) {
  constexpr std::size_t kMaxText = 78;
  if (text.size() > kMaxText) text = text.substr(0, kMaxText);
  screen.locate(row, 1);
  screen.write(std::string(79, ' '));
  screen.locate(row, centreColumn(static_cast<int>(text.size())));
  screen.write(text);
}

}  // namespace wp
