/*
 * Converts between the text of an update line and its values, in both directions. readUpdateLine
 * strips the line end, rejects bytes that cannot be stored, splits the rest into words and then
 * checks those one by one; the first failed check supplies the reason. formatUpdateLine builds
 * such a line from a stored record. The callsign rules here also serve the queries.
 */
#include "common/wp_update_line.h"

#include "common/byte_text.h"
#include "common/wp_date.h"
#include "platform/text/ascii_case.h"

namespace wp {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// The cast matters where char is signed: bytes from 128 up would be negative there and count as
// controls.
bool isControl(char c) { return static_cast<unsigned char>(c) < 32 || c == 127; }

bool sameWord(std::string_view word, std::string_view lowerWord) {
  if (word.size() != lowerWord.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (upperAscii(word[i]) != upperAscii(lowerWord[i])) return false;
  return true;
}

// The next word of `rest` (blanks before it skipped), `rest` moved past it.
std::string_view nextWord(std::string_view& rest) {
  rest = trimLeadingBlanks(rest);
  const std::size_t blank = rest.find(' ');
  // Without a further blank this is all of `rest`, and an empty `rest` gives an empty word.
  // Missing words thus go unnoticed here and show up as an empty location in readUpdateLine.
  const std::string_view word = rest.substr(0, blank);
  rest.remove_prefix(word.size());
  return word;
}

// An unknown value becomes empty, which mergeUpdate takes as nothing to fill in or replace.
std::string knownValue(std::string_view word) { return word == "?" ? std::string() : std::string(word); }

// A YYMMDD date with a month 01..12 and a day 01..31.
bool isDateText(std::string_view date) {
  if (!wpDateOrder(date) || date.size() != 6) return false;
  // The length test above has to come first, since the digits are read by index up to 5.
  const int month = (date[2] - '0') * 10 + (date[3] - '0');
  const int day = (date[4] - '0') * 10 + (date[5] - '0');
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

UpdateReading refused(std::string reason) {
  UpdateReading r;
  r.kind = UpdateReading::Kind::Refused;
  r.reason = std::move(reason);
  return r;
}

// The words of a line that starts with "On ", in their order.
struct LineWords {
  // Views into the caller's text, valid only as long as it is; the accepted values are copied into
  // UpdateLine.
  std::string_view date, call, at, home, zipWord, zip, name, location;
};

// A ~ would act as a field tag in the stored record, where a location holding N~ would be read as
// a name. A CR or LF inside a value would break up the record's line.
std::optional<std::string> bytesRefused(std::string_view text) {
  for (char c : text) {
    if (c == '~') return "holds a ~";
    if (isControl(c)) return "holds a control character";
  }
  return std::nullopt;
}

std::optional<std::string> callsignRefused(std::string_view word, UpdateLine& u) {
  const std::size_t slash = word.find('/');
  u.callsign = upperCaseAscii(word.substr(0, slash));
  if (!isNetworkCallsign(u.callsign)) return "bad callsign";
  // Without a slash the kind keeps the default that UpdateLine gives it.
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view kind = word.substr(slash + 1);
  // The size is tested before the first character is read, so "N0CALL/" with nothing behind the
  // slash is refused as well.
  if (kind.size() != 1 || std::string_view("UGI").find(upperAscii(kind[0])) == std::string_view::npos)
    return "bad type after the callsign";
  u.kind = static_cast<char>(upperAscii(kind[0]));
  return std::nullopt;
}

std::optional<std::string> valuesRefused(const LineWords& w, UpdateLine& u) {
  u.homeBoard = upperCaseAscii(w.home);
  if (u.homeBoard.size() > kUpdateHomeBoardMax) return "home BBS too long";
  // A ? fails here, so the home BBS has to be known, unlike zip, name and location.
  if (!isNetworkCallsign(homeBbsCallsign(u.homeBoard))) return "bad home BBS";
  u.zip = knownValue(w.zip);
  if (u.zip.size() > kUpdateZipMax) return "zip too long";
  u.name = knownValue(w.name);
  if (u.name.size() > kUpdateNameMax) return "name too long";
  u.location = knownValue(w.location);
  if (u.location.size() > kUpdateLocationMax) return "location too long";
  return std::nullopt;
}

}  // namespace

// Three to six ASCII letters or digits with at least one digit: N0CALL passes, NOCALL does not.
bool isNetworkCallsign(std::string_view callsign) {
  if (callsign.size() < 3 || callsign.size() > 6) return false;
  bool digit = false;
  for (char c : callsign) {
    if (!isDigit(c) && !isLetter(c)) return false;
    digit = digit || isDigit(c);
  }
  return digit;
}

std::string_view homeBbsCallsign(std::string_view homeBoard) { return homeBoard.substr(0, homeBoard.find('.')); }

UpdateReading readUpdateLine(std::string_view text, const Date& today) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
  // Other text gets a default reading, not one made by refused(), so ordinary message lines carry
  // no complaint.
  if (text.size() < 3 || !sameWord(text.substr(0, 2), "on") || text[2] != ' ') return {};
  if (std::optional<std::string> why = bytesRefused(text)) return refused(*why);
  std::string_view rest = text.substr(2);
  LineWords w;
  // The order of the pointers is the order of the words in the line. What is left over is the
  // location, which may therefore hold blanks, as in "Cupertino, CA".
  for (std::string_view* word : {&w.date, &w.call, &w.at, &w.home, &w.zipWord, &w.zip, &w.name})
    *word = nextWord(rest);
  w.location = trimBlanks(rest);
  // The location comes last, so this one test also covers a line that ran out of words earlier.
  if (w.location.empty()) return refused("missing fields");
  if (w.at != "@") return refused("no @ before the home BBS");
  if (!sameWord(w.zipWord, "zip")) return refused("no zip before the zip code");
  UpdateReading r;
  r.kind = UpdateReading::Kind::Update;
  r.line.date = std::string(w.date);
  if (!isDateText(w.date)) return refused("bad date");
  // The order of the date can be dereferenced only because isDateText has just accepted it.
  if (*wpDateOrder(w.date) > wpDateOrder(today)) return refused("date after today");
  if (std::optional<std::string> why = callsignRefused(w.call, r.line)) return refused(*why);
  if (std::optional<std::string> why = valuesRefused(w, r.line)) return refused(*why);
  return r;
}

std::optional<std::string> formatUpdateLine(const WpRecord& record, std::string_view boardSign) {
  // readUpdateLine accepts no ? for these two, so a record lacking either cannot be sent.
  if (record.homeBoard.empty() || record.lastOn.empty()) return std::nullopt;
  // The comparison respects letter case, so the board's sign has to be written as in the record.
  // With an empty sign the line gets /I.
  const bool ours = !boardSign.empty() && homeBbsCallsign(record.homeBoard) == boardSign;
  auto shown = [](const std::string& value) { return value.empty() ? std::string("?") : value; };
  return "On " + record.lastOn + " " + record.callsign + (ours ? "/U" : "/I") + " @ " + record.homeBoard +
         " zip " + shown(record.zip) + " " + shown(record.name) + " " + shown(record.location);
}

}  // namespace wp
