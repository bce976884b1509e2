#include "editor/hier_lookup.h"

#include <algorithm>
#include <memory>

#include "common/byte_text.h"
#include "platform/system/dos_error.h"

namespace wp {

namespace {

constexpr std::string_view kOnFile = "                     Hier.Address  on file  for ";
constexpr std::string_view kLookingUp = "                     Looking up Hier.Address for ";
static_assert(kOnFile.size() == 48);
static_assert(kLookingUp.size() == 49);

// Drops characters with codes below 32 from the start.
std::string_view stripLeadingControls(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && static_cast<unsigned char>(s[i]) < 32) ++i;
  return s.substr(i);
}

// Drops characters with codes up to 32 (controls and blanks) from the end.
std::string_view stripTrailingControlsAndBlanks(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && static_cast<unsigned char>(s[n - 1]) <= 32) --n;
  return s.substr(0, n);
}

// The word after the word holding the match at `pos`: an 80-character window
// from the match, closed with a blank and cut at the first CR after its first
// character; the window's text up to its first blank and the blanks after it
// are dropped, and the word runs to the next blank (or line feed).
std::string wordAfterMatch(std::string_view piece, std::size_t pos) {
  std::string window(piece.substr(pos, kHierWindow));
  window += ' ';
  std::size_t cr = window.find('\r', 1);
  if (cr != std::string::npos) {
    window.resize(cr);
    window += ' ';
  }
  std::size_t start = window.find(' ');  // always present
  start = window.find_first_not_of(' ', start);
  if (start == std::string::npos) return {};
  // The word also ends at a line feed: in a file whose lines end with LF
  // alone the window runs on into the next line, and a line end taken into a
  // home BBS would split the record line it is stored in.
  std::size_t end = window.find_first_of(" \n", start);
  return window.substr(start, end - start);
}

// Key found in a piece: the completion, remembered while the table has room.
void complete(std::vector<std::string>& cache, std::string& homeBoard, std::string_view piece, std::size_t pos) {
  const std::string key = homeBoard;
  std::string word = wordAfterMatch(piece, pos);
  if (cache.size() < kHierCacheSize) cache.push_back(key + upperCaseAscii(word));
  homeBoard = key + word;
}

}  // namespace

bool completeFromTable(const std::vector<std::string>& cache, std::string& homeBoard) {
  // The first entry that is key + "." + ...
  const std::string prefix = homeBoard + ".";
  for (const std::string& entry : cache) {
    if (entry.compare(0, prefix.size(), prefix) == 0) {
      homeBoard = std::string(trimBlanks(entry));
      return true;
    }
  }
  return false;
}

void completeFromFile(Files& files, BoardWriter& writer, std::string_view lookupFile,
                      std::vector<std::string>& cache, std::string& homeBoard) {
  const std::string key = homeBoard;
  // No name at all cannot be opened (nor created) anywhere.
  if (lookupFile.empty()) throw DosError(err::kBadFileName, "empty H_LOOKUP_FILE");
  // A missing lookup file is created empty, and holds nothing.
  if (!files.exists(lookupFile)) {
    writer.createFile(lookupFile);
    return;
  }
  std::unique_ptr<Files::Reader> file = files.openReader(lookupFile, false);
  const std::int64_t length = file->size();
  const auto pieceSize = static_cast<std::int64_t>(kHierPieceSize);

  std::int64_t next = 0;
  if (length > pieceSize) {
    while (length - next >= pieceSize) {
      std::string raw = file->readAt(next, kHierPieceSize);
      if (raw.empty()) break;  // the file shrank under us: nothing more to read
      std::size_t lastLf = raw.rfind('\n');
      if (lastLf == std::string::npos) {
        // No line feed in a whole piece: search it as one line cut at the
        // piece end and move on past it, so the scan cannot stall here.
        next += static_cast<std::int64_t>(raw.size());
      } else {
        raw.resize(lastLf + 1);
        next += static_cast<std::int64_t>(lastLf + 1);
      }
      upperCaseAsciiInPlace(raw);
      std::string_view piece = stripLeadingControls(raw);
      std::size_t pos = piece.find(key);
      if (pos != std::string_view::npos) {
        complete(cache, homeBoard, piece, pos);
        return;
      }
    }
  }

  const std::int64_t restLength = std::min(length - next, pieceSize);  // below a piece unless L <= one piece
  std::string rest = file->readAt(next, static_cast<std::size_t>(restLength));
  file.reset();  // closed before the final search, as nothing more is read
  std::string piece(stripTrailingControlsAndBlanks(stripLeadingControls(rest)));
  if (piece.empty()) return;
  piece += "\r\n";
  std::size_t pos = piece.find(key);
  if (pos != std::string::npos) complete(cache, homeBoard, piece, pos);
}

void lookupHierAddress(EditorState& ed, BoardWriter& writer, std::string& homeBoard) {
  std::vector<std::string>& cache = ed.maintenance.hierAddressCache;
  ScreenModel& screen = ed.screen();
  if (completeFromTable(cache, homeBoard)) {
    screen.print(std::string(kOnFile) + homeBoard);
    return;
  }
  screen.print(std::string(kLookingUp) + homeBoard);
  completeFromFile(ed.files(), writer, ed.parms.hLookupFile, cache, homeBoard);
}

}  // namespace wp
