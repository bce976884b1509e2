/*
 * Locale-free byte rules; normaliseCallsign chains two of them, turning " n0hub " into "N0HUB".
 */
#include "editor/text_rules.h"

namespace wp {

std::string trimBlanks(std::string_view text) {
  std::size_t first = text.find_first_not_of(' ');
  // Empty or all-blank text ends here, so npos never enters the length below.
  if (first == std::string_view::npos) return {};
  std::size_t last = text.find_last_not_of(' ');
  // For " AB ", first 1 and last 2 give length 2.
  return std::string(text.substr(first, last - first + 1));
}

std::string upperCaseAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string normaliseCallsign(std::string_view typed) {
  return upperCaseAscii(trimBlanks(typed));
}

bool isBlank(std::string_view text) {
  return text.find_first_not_of(' ') == std::string_view::npos;
}

}  // namespace wp
