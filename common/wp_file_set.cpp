#include "common/wp_file_set.h"

#include <array>

namespace wp {
namespace {

bool isControlOrBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string_view trimTrailingControls(std::string_view value) {
  while (!value.empty() && isControlOrBlank(value.back())) value.remove_suffix(1);
  return value;
}

// A character that must not end a file name: a separator would move the
// name into another directory, a control character makes no plain name.
bool unsafeLastCharacter(unsigned char c) { return c == '/' || c == '\\' || c < 32 || c == 127; }

// Where each tag first stands in the record text ("C~", "Q~", "O~", "E~",
// "N~", "Z~", "L~" in that order; npos: nowhere): the place
// record.find(tag) gives, found in one walk over the record's "~"s.
constexpr std::string_view kTagLetters = "CQOENZL";
using TagPlaces = std::array<std::size_t, kTagLetters.size()>;

TagPlaces tagPlaces(std::string_view record) {
  TagPlaces at;
  at.fill(std::string_view::npos);
  std::size_t left = at.size();
  for (std::size_t q = record.find('~', 1); q != std::string_view::npos && left > 0; q = record.find('~', q + 1)) {
    const std::size_t t = kTagLetters.find(record[q - 1]);
    if (t != std::string_view::npos && at[t] == std::string_view::npos) {
      at[t] = q - 1;
      --left;
    }
  }
  return at;
}

// The value of a tag other than "L~" standing at `at`: up to the first
// blank after the tag. A tag with no blank after it (a line written by
// another program) takes the rest of the record text, without trailing
// controls and blanks, so the line end never ends up in the value.
std::string fieldValue(std::string_view record, std::size_t at, bool trimControls) {
  if (at == std::string_view::npos) return {};
  std::string_view rest = record.substr(at + 2);
  const std::size_t blank = rest.find(' ');
  if (blank == std::string_view::npos) return std::string(trimTrailingControls(rest));
  rest = rest.substr(0, blank);
  return std::string(trimControls ? trimTrailingControls(rest) : rest);
}

// The key of a line: up to and including its first blank. A line without a
// blank has no word end to stop at; its key is then its text before the line
// end, and it matches only a line that holds exactly that text, so it can
// neither hit a longer callsign nor, when empty, the first line of a file.
struct LineKey {
  std::string_view text;
  bool wholeLine;
};

LineKey keyOf(std::string_view line) {
  const std::size_t blank = line.find(' ');
  if (blank != std::string_view::npos) return {line.substr(0, blank + 1), false};
  return {line.substr(0, line.find_first_of("\r\n")), true};
}

std::size_t findKey(std::string_view text, const LineKey& key) {
  if (key.text.empty()) return std::string_view::npos;
  for (std::size_t at = text.find(key.text); at != std::string_view::npos; at = text.find(key.text, at + 1)) {
    if (!key.wholeLine) return at;
    const std::size_t end = at + key.text.size();
    const bool lineStart = at == 0 || text[at - 1] == '\n';
    const bool lineEnd = end == text.size() || text[end] == '\r' || text[end] == '\n';
    if (lineStart && lineEnd) return at;
  }
  return std::string_view::npos;
}

}  // namespace

std::optional<char> fileGroup(unsigned char c) {
  if (c >= '0' && c <= '9') return '0';
  if (c >= 'A' && c <= 'B') return '1';
  if (c >= 'C' && c <= 'E') return '2';
  if (c >= 'F' && c <= 'H') return '3';
  if (c >= 'I' && c <= 'K') return '4';
  if (c >= 'L' && c <= 'N') return '5';
  if (c >= 'O' && c <= 'Q') return '6';
  if (c >= 'R' && c <= 'T') return '7';
  if (c >= 'U' && c <= 'W') return '8';
  if (c >= 88 && c <= 122) return '9';
  return std::nullopt;
}

std::optional<std::string> wpFileName(std::string_view callsign, const ParmsConfig& parms) {
  if (callsign.empty()) return std::nullopt;
  const unsigned char last = static_cast<unsigned char>(callsign.back());
  if (unsafeLastCharacter(last)) return std::nullopt;
  const unsigned char groupOf = static_cast<unsigned char>(callsign.size() == 1 ? callsign[0] : callsign[callsign.size() - 2]);
  std::optional<char> group = fileGroup(groupOf);
  if (!group) return std::nullopt;
  if (parms.smallFormat()) group = '0';
  return wpFilePath(parms, *group, static_cast<char>(last));
}

std::string wpFilePath(const ParmsConfig& parms, char group, char letter) {
  std::string path = parms.wpDir;
  path += group;
  path += letter;
  path += ".WP";
  return path;
}

std::string_view groupsOf(const ParmsConfig& parms) {
  return parms.smallFormat() ? std::string_view("0") : std::string_view("0123456789");
}

std::vector<WpFileRef> visitingOrder(const ParmsConfig& parms, char fromLetter) {
  std::vector<WpFileRef> files;
  if (fromLetter < 'A') fromLetter = 'A';
  for (char letter = fromLetter; letter >= 'A' && letter <= 'Z'; ++letter)
    for (char group : groupsOf(parms)) files.push_back({letter, group, wpFilePath(parms, group, letter)});
  return files;
}

std::string readWpFile(Files& files, std::string_view path) { return files.readOrCreate(path); }

std::optional<std::size_t> findRecord(std::string_view text, std::string_view callsign) {
  std::string search = "C~";
  search += callsign;
  search += ' ';
  const std::size_t at = text.find(search);
  if (at == std::string_view::npos) return std::nullopt;
  return at;
}

std::string_view recordTextAt(std::string_view text, std::size_t pos) {
  if (pos > text.size()) return {};
  const std::size_t lf = text.find('\n', pos);
  // No LF after the record: it runs to the end of the text (the CR LF the
  // search appends would be trimmed from every value anyway).
  return text.substr(pos, lf == std::string_view::npos ? std::string_view::npos : lf - pos);
}

WpRecord parseRecord(std::string_view text, std::size_t pos) {
  const std::string_view record = recordTextAt(text, pos);
  const TagPlaces at = tagPlaces(record);
  WpRecord r;
  r.callsign = fieldValue(record, at[0], false);
  r.homeBoard = fieldValue(record, at[1], false);
  r.lastOn = fieldValue(record, at[2], true);
  r.expires = fieldValue(record, at[3], true);
  r.name = fieldValue(record, at[4], true);
  r.zip = fieldValue(record, at[5], true);
  if (at[6] != std::string_view::npos) r.location = trimTrailingControls(record.substr(at[6] + 2));
  return r;
}

std::string formatRecordLine(const WpRecord& record) {
  std::string line = "C~" + record.callsign + " ";
  auto add = [&line](std::string_view tag, const std::string& value) {
    if (value.empty()) return;
    line += tag;
    line += value;
    line += ' ';
  };
  add("Q~", record.homeBoard);
  add("O~", record.lastOn);
  add("E~", record.expires);
  add("N~", record.name);
  add("Z~", record.zip);
  add("L~", record.location);
  line += "\r\n";
  return line;
}

std::string applyRecordLine(std::string_view text, std::string_view line, SaveKind kind) {
  const bool remove = kind == SaveKind::Remove;
  const std::size_t at = findKey(text, keyOf(line));
  if (at == std::string_view::npos) {
    if (remove) return std::string(text);
    std::string out(text);
    // A last line without its line end gets one first: glued onto it, the
    // new line would become part of that record (its location runs to the
    // line end), and the next store of that record would cut it away.
    if (!out.empty() && out.back() != '\n') out += out.back() == '\r' ? "\n" : "\r\n";
    out += line;
    return out;
  }
  const std::size_t lf = text.find('\n', at);
  std::size_t afterAt = lf == std::string_view::npos ? text.size() : lf + 1;
  // A key found inside a line (the search is not tied to line starts): a
  // removal keeps that line's head a line of its own, with its line end, so
  // the next line is not glued onto it.
  if (remove && at > 0 && text[at - 1] != '\n' && lf != std::string_view::npos)
    afterAt = lf > at && text[lf - 1] == '\r' ? lf - 1 : lf;
  std::string out(text.substr(0, at));
  if (!remove) out += line;
  out += text.substr(afterAt);
  return out;
}

std::string boardLockPath(std::string_view wpPath) {
  const std::size_t sep = wpPath.find_last_of("\\/:");
  std::string path(sep == std::string_view::npos ? std::string_view() : wpPath.substr(0, sep + 1));
  path += kBoardLockName;
  return path;
}

Files::Lock lockBoardOf(Files& files, std::string_view wpPath) { return files.lockBoard(boardLockPath(wpPath)); }

void storeRecordLine(Files& files, std::string_view path, std::string_view line, SaveKind kind) {
  const Files::Lock lock = lockBoardOf(files, path);
  files.update(path, [&](std::string_view old) { return applyRecordLine(old, line, kind); });
}

std::optional<std::string> withoutExactLine(std::string_view text, std::string_view line) {
  if (line.empty()) return std::nullopt;
  for (std::size_t pos = text.find(line); pos != std::string_view::npos; pos = text.find(line, pos + 1)) {
    std::size_t end = pos + line.size();
    const bool atLineStart = pos == 0 || text[pos - 1] == '\n';
    const bool lineEnds = line.back() == '\r' || end == text.size();
    if (!atLineStart || !lineEnds) continue;
    if (end < text.size() && text[end] == '\n') ++end;
    std::string out(text.substr(0, pos));
    out += text.substr(end);
    return out;
  }
  return std::nullopt;
}

void removeExactLine(Files& files, std::string_view path, std::string_view line) {
  if (line.empty()) return;
  const Files::Lock lock = lockBoardOf(files, path);
  files.update(path, [&](std::string_view now) {
    std::optional<std::string> updated = withoutExactLine(now, line);
    return updated ? std::move(*updated) : std::string(now);
  });
}

}  // namespace wp
