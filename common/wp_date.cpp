#include "common/wp_date.h"

#include "common/byte_text.h"

namespace wp {

namespace {

// The two-digit years 81..99 belong to the board's first century; 00..80
// come after them. The board's files were written from 1981 on, so no
// stored date before that exists to be confused with one after 2000.
constexpr int kFirstYearOfLastCentury = 81;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int twoDigits(std::string_view text, std::size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); }

}  // namespace

std::optional<std::int32_t> wpDateOrder(std::string_view yymmdd) {
  const std::string_view text = trimBlanks(yymmdd);
  if (text.size() != 6) return std::nullopt;
  for (char c : text) {
    if (!isDigit(c)) return std::nullopt;
  }
  const int yy = twoDigits(text, 0);
  const int year = yy >= kFirstYearOfLastCentury ? 1900 + yy : 2000 + yy;
  return wpDateOrder(Date{year, twoDigits(text, 2), twoDigits(text, 4)});
}

std::int32_t wpDateOrder(const Date& date) { return date.year * 10000 + date.month * 100 + date.day; }

bool isLastOnBefore(std::string_view lastOn, std::string_view purgeDate) {
  const std::optional<std::int32_t> purge = wpDateOrder(purgeDate);
  if (!purge) return false;
  if (isBlank(lastOn)) return true;
  const std::optional<std::int32_t> seen = wpDateOrder(lastOn);
  return seen && *seen < *purge;
}

bool isPurgeDateAllowed(std::string_view purgeDate, const Date& today) {
  const std::optional<std::int32_t> purge = wpDateOrder(purgeDate);
  return purge && *purge <= wpDateOrder(today);
}

}  // namespace wp
