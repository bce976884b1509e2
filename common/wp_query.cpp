/*
 * Answers the two kinds of White Pages query: it extracts the callsign from a query line, and it
 * tests a record against a selection and renders it as one line. Letter case is ignored throughout
 * by comparing upper-cased ASCII. The selection combines the wildcard matcher with comparisons of
 * whole address parts.
 */
#include "common/wp_query.h"

#include "common/byte_text.h"
#include "common/wp_update_line.h"
#include "platform/text/ascii_case.h"

namespace wp {

namespace {

bool sameInAnyCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upperAscii(a[i]) != upperAscii(b[i])) return false;
  return true;
}

// True when one element of the address after the BBS's callsign is `area`.
bool inArea(std::string_view homeBoard, std::string_view area) {
  std::size_t dot = homeBoard.find('.');
  while (dot != std::string_view::npos) {
    const std::size_t next = homeBoard.find('.', dot + 1);
    // In N0HUB.#NOCAL.CA the dots are at 5 and 12, so the element starts at 6 and has 12 - 5 - 1 =
    // 6 characters. The last element has no dot behind it and runs to the end.
    const std::string_view element = homeBoard.substr(dot + 1, next == std::string_view::npos ? next : next - dot - 1);
    if (sameInAnyCase(element, area)) return true;
    dot = next;
  }
  return false;
}

}  // namespace

std::optional<std::string> readQueryLine(std::string_view text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
  text = trimBlanks(text);
  const std::size_t blank = text.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  const std::string_view call = text.substr(0, blank);
  // The whole remainder is compared, so any word after QTH? makes it a different line.
  if (!sameInAnyCase(trimLeadingBlanks(text.substr(blank)), "QTH?")) return std::nullopt;
  std::string callsign = upperCaseAscii(call);
  if (!isNetworkCallsign(callsign)) return std::nullopt;
  return callsign;
}

bool matchesPattern(std::string_view pattern, std::string_view text) {
  // The classic matcher with one remembered star: on a mismatch, the last
  // star takes one more character. Linear in practice, never recursive.
  std::size_t p = 0, t = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    // A star in the pattern is kept out of the literal comparison; otherwise "*" would use itself
    // up on a star in the text "*x" and then fail at the x.
    if (p < pattern.size() && (pattern[p] == '?' || (pattern[p] != '*' && upperAscii(pattern[p]) == upperAscii(text[t])))) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (star != std::string_view::npos) {
      // Going back to the last star is enough, since the parts before it already matched as early
      // as possible and left the most text over.
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// The criteria that are set must all hold.
bool isSelected(const WpRecord& r, const RecordSelection& s) {
  if (!s.callPattern.empty() && !matchesPattern(s.callPattern, r.callsign)) return false;
  if (!s.atBbs.empty() && !sameInAnyCase(homeBbsCallsign(r.homeBoard), s.atBbs)) return false;
  if (!s.area.empty() && !inArea(r.homeBoard, s.area)) return false;
  if (!s.zipPattern.empty() && !matchesPattern(s.zipPattern, r.zip)) return false;
  return true;
}

std::string listLine(const WpRecord& r) {
  auto shown = [](const std::string& value) { return value.empty() ? std::string("?") : value; };
  return shown(r.callsign) + " " + shown(r.homeBoard) + " " + shown(r.name) + " " + shown(r.zip) + " " +
         shown(r.location);
}

}  // namespace wp
