/*
 * Turns the settings text into an UpkeepSettings line by line, matching each name against one
 * table of fields. Reading stops at the first bad line, so values from earlier lines stay set
 * beside the error: look at error before using them.
 */
#include "editor/upkeep_settings.h"

#include <cstddef>

namespace wp {

namespace {

struct Setting {
  const char* name;
  std::string UpkeepSettings::*field;
};

constexpr Setting kSettings[] = {
    {"PURGE_OLDER_THAN_DAYS", &UpkeepSettings::purgeOlderThanDays},
    {"WP_INBOX", &UpkeepSettings::wpInbox},
    {"WP_OUTBOX", &UpkeepSettings::wpOutbox},
};

std::string_view trimmed(std::string_view s) {
  const std::size_t first = s.find_first_not_of(" \t\r");
  // An all-blank view ends here, as substr from npos would throw.
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

std::string_view unquoted(std::string_view value) {
  // At least two characters, so a lone quote is not taken as its own closing one.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

// One line into `s`; false with s.error set when it cannot be read.
bool readLine(std::string_view line, int number, UpkeepSettings& s) {
  line = trimmed(line);
  if (line.empty() || line.front() == '#' || line.front() == ';') return true;
  const std::size_t eq = line.find('=');
  const std::string prefix = "line " + std::to_string(number) + ": ";
  if (eq == std::string_view::npos) {
    s.error = prefix + "not NAME=VALUE: " + std::string(line);
    return false;
  }
  const std::string_view name = trimmed(line.substr(0, eq));
  for (const Setting& setting : kSettings) {
    if (name == setting.name) {
      // The trim comes before the unquoting, so blanks inside the quotes are kept.
      s.*setting.field = std::string(unquoted(trimmed(line.substr(eq + 1))));
      return true;
    }
  }
  s.error = prefix + "no setting named " + std::string(name);
  return false;
}

}  // namespace

UpkeepSettings readUpkeepSettings(std::string_view text) {
  UpkeepSettings s;
  int number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    ++number;
    if (!readLine(text.substr(0, end), number, s)) return s;
    // Without the npos case a last line lacking its newline would be read forever, since npos + 1
    // wraps to 0.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
  }
  return s;
}

}  // namespace wp
