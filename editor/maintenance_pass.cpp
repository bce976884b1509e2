#include "editor/maintenance_pass.h"

#include <string_view>

#include "common/number_text.h"
#include "editor/callbook_fill.h"
#include "editor/hier_lookup.h"
#include "editor/main_menu.h"
#include "editor/record_lookup.h"
#include "editor/record_screen.h"
#include "editor/reject_file.h"
#include "editor/screen_helpers.h"
#include "platform/dos_error.h"

namespace wp {

namespace {

constexpr std::string_view kStopHintStart = "  Hit any key to stop                   ";
constexpr std::string_view kStopHintResume = "  Hit any key to stop                  ";
constexpr std::string_view kWaitHint = "  Hit any key & wait to stop     ";
constexpr std::string_view kPauseHint = "  Hit any key to continue or <Q>uit   ";
constexpr std::string_view kDeleteSave = "<D>elete <S>ave";
constexpr std::string_view kSaved = "Saved              ";
constexpr std::string_view kBadFormatting = " Rejected bad formatting ";
constexpr std::string_view kFillOffer =
    "  ************    Fill blanks  <Y>es <N>o <A>ll <D>ont ask again ? ";
constexpr std::string_view kSkippedNoCallsign = " Skipped, no callsign";
constexpr std::string_view kSkippedNotFound = " Skipped, not found";

// The shortest rest of a snapshot that still holds a line to check.
constexpr std::size_t kMinLineRest = 20;
// A file shorter than this holds no record; the pass deletes it.
constexpr std::int64_t kMinFileSize = 20;
// How long the summary stays before the main menu (a key ends it at once).
constexpr double kSummarySeconds = 5;

bool hasDigit(std::string_view s) {
  return s.find_first_of("0123456789") != std::string_view::npos;
}

bool hasTilde(std::string_view s) { return s.find('~') != std::string_view::npos; }

std::string withoutLeadingBlanks(std::string_view s) {
  std::size_t first = s.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string() : std::string(s.substr(first));
}

std::string withoutTrailingBlanks(std::string_view s) {
  std::size_t last = s.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string() : std::string(s.substr(0, last + 1));
}

// Number of a counter as the number display shows it: a blank for the sign,
// the digits, a trailing blank.
std::string numberDisplay(long n) { return " " + std::to_string(n) + " "; }

void writeLine(EditorState& ed, std::string_view text) { ed.screen().print(text); }

void refreshSavedCursor(EditorState& ed) {
  ed.savedCursor = CursorPos{ed.screen().row(), ed.screen().col()};
}

// The callsign word of a line: the line up to and including the first blank
// at or after its third character, with its leading blanks removed. Nothing
// when there is no such blank or the word is shorter than two characters.
std::optional<std::string> callsignWord(std::string_view line) {
  if (line.size() < 3) return std::nullopt;
  std::size_t blank = line.find(' ', 2);
  if (blank == std::string_view::npos) return std::nullopt;
  std::string word = withoutLeadingBlanks(line.substr(0, blank + 1));
  if (word.size() < 2) return std::nullopt;
  return word;
}

// True when the record text lookupRecord read (with its closing blank) is
// the text of `line` itself, so the record checked belongs to this line.
// The CR that ends both is not compared: a last line of a file without a
// line end has none.
bool isOwnRecord(std::string_view lastRecordText, std::string_view line) {
  std::string_view read = lastRecordText;
  if (!read.empty() && read.back() == ' ') read.remove_suffix(1);
  if (!read.empty() && read.back() == '\r') read.remove_suffix(1);
  std::string own = withoutLeadingBlanks(line);
  std::string_view mine = own;
  if (!mine.empty() && mine.back() == '\r') mine.remove_suffix(1);
  return read == mine;
}

bool isOld(const EditorState& ed, std::string_view lastOn) {
  return leadingNumber(lastOn) < leadingNumber(ed.criteria.purgeDate);
}

// Removes the first line of the file whose text, from a line start up to and
// including its CR, is exactly `line` (with the LF after it). A file without
// such a line stays as it is and is not rewritten.
// Done under the board lock on the file as it is then.
void removeExactLine(Files& files, const std::string& path, std::string_view line) {
  if (line.empty()) return;
  const Files::Lock lock = lockBoardOf(files, path);
  files.update(path, [&](std::string_view now) {
    std::string text(now);
    std::size_t pos = 0;
    while ((pos = text.find(line, pos)) != std::string::npos) {
      std::size_t end = pos + line.size();
      bool atLineStart = pos == 0 || text[pos - 1] == '\n';
      bool lineEnds = line.back() == '\r' || end == text.size();
      if (atLineStart && lineEnds) {
        if (end < text.size() && text[end] == '\n') ++end;
        text.erase(pos, end - pos);
        return text;
      }
      ++pos;
    }
    return text;
  });
}

// The write-back while the pass runs: the current record stored in place
// of its line, without a question; the record keeps its fields.
void passStore(EditorState& ed) { saveRecord(ed, SaveKind::Store); }

// Stores the current record after a repair or a fill and makes the stored
// line the last record text (in the form a lookup would give it).
void storeAndRemember(EditorState& ed) {
  passStore(ed);
  std::string line = formatRecordLine(ed.record);
  if (!line.empty() && line.back() == '\n') line.pop_back();
  ed.lastRecordText = line + " ";
  ed.lastRecordTextValid = true;
}

// Asks about one record on the two bottom rows while the progress lines
// stay above; returns the answer, upper-cased.
char askAboutRecord(EditorState& ed, PassState& ps, std::string_view prompt, bool filterQuestion) {
  ScreenModel& screen = ed.screen();
  showPrompt(screen, " ");
  screen.locate(25, 1);
  screen.write(ps.recordLine);
  screen.locate(24, 1);
  screen.write(prompt);
  ed.pf.tone(2000, 3);
  char answer = upperKey(ed.pf.waitKey());
  showPrompt(screen, "");
  screen.locate(25, 10);
  screen.write(kWaitHint);
  screen.locate(24, 1);
  if (filterQuestion) {
    screen.print(std::string(70, ' '));
    screen.locate(24, 1);
  }
  return answer;
}

void keptOnRequest(EditorState& ed, PassState& ps) {
  writeLine(ed, kSaved);
  writeLine(ed, ps.recordLine);
  ed.pf.pause(1);
}

void skipLine(EditorState& ed, PassState& ps, std::string_view why) {
  writeLine(ed, why);
  writeLine(ed, ps.recordLine);
  refreshSavedCursor(ed);
}

// The home BBS change; a record of such a pass is not checked further.
void homeChange(EditorState& ed, PassState& ps) {
  writeLine(ed, ed.record.callsign);
  std::string_view home = ed.record.homeBoard;
  std::size_t dot = home.find('.');
  std::string_view board = dot == std::string_view::npos ? std::string_view() : home.substr(0, dot + 1);
  if (board != ed.criteria.oldHomeBoard + ".") return;
  ScreenModel& screen = ed.screen();
  if (ed.criteria.askFirst) {
    std::string prompt =
        "Change Home to " + ed.criteria.newHomeAddress + " <Y>es <N>o <D>ont ask anymore ?";
    char answer = askAboutRecord(ed, ps, prompt, false);
    if (answer == 'D') {
      ed.criteria.askFirst = false;
    } else if (answer != 'Y') {
      screen.locate(24, 1);
      writeLine(ed, "Left this file unchanged");
      screen.locate(23, 1);
      writeLine(ed, ps.recordLine);
      ed.pf.pause(1);
      return;
    }
  }
  screen.locate(24, 1);
  writeLine(ed, "Changed this hierarchical address ");
  writeLine(ed, ps.recordLine);
  screen.locate(23, 1);
  writeLine(ed, "To " + ed.criteria.newHomeAddress);
  ed.record.homeBoard = ed.criteria.newHomeAddress;
  passStore(ed);
  ed.pf.pause(1);
}

// Blank fields offered to the callbook.
void fillBlanks(EditorState& ed, PassState& ps) {
  const WpRecord& r = ed.record;
  if (!(r.name.empty() || r.zip.empty() || r.location.empty())) return;
  if (!ed.callbookPresent || ed.neverAskFill) return;
  fillBlanksFromCallbook(ed);
  if (ed.fillAllBlanks) {
    ++ps.cleanedCount;
    ed.screen().newLine();
    storeAndRemember(ed);
    return;
  }
  writeLine(ed, kFillOffer);
  char answer = upperKey(ed.pf.waitKey());
  if (answer == 'A') ed.fillAllBlanks = true;
  if (answer == 'A' || answer == 'Y') {
    ++ps.cleanedCount;
    storeAndRemember(ed);
  } else if (answer == 'D') {
    ed.neverAskFill = true;
  }
}

}  // namespace

void rejectRecord(EditorState& ed, PassState& ps, RejectKind kind) {
  bool read = kind == RejectKind::Read;
  if (ed.criteria.purgeByDate && read && isOld(ed, ed.record.lastOn)) {
    writeLine(ed, "Rejected as old");
  }
  if (ed.criteria.filterOn) {
    std::string text = "Rejected ";
    if (ps.filterStop) text += ed.criteria.filterSelections[*ps.filterStop - 1];
    writeLine(ed, text);
  }
  writeLine(ed, ps.recordLine);
  refreshSavedCursor(ed);
  ++ps.cleanedCount;
  // The reject file is complete on disk before the record leaves its file.
  appendReject(ed.files(), ps.recordLine);
  removeExactLine(ed.files(), ps.filePath, ps.recordLine);
  ed.pf.pause(1);
}

LineResult checkRecord(EditorState& ed, PassState& ps) {
  ps.filterStop.reset();

  // 1. The callsign word.
  std::optional<std::string> word = callsignWord(ps.recordLine);
  if (word) ps.lineCallsign = withoutTrailingBlanks(std::string_view(*word).substr(2));
  // A word that is just "C~ " gives an empty callsign: that record is read
  // and rejected below (it holds no digit), as nothing else can remove it.
  if (!word) {
    skipLine(ed, ps, kSkippedNoCallsign);
    return LineResult::Done;
  }

  // 2. A "~" in the first word: badly formatted, not read.
  if (hasTilde(ps.lineCallsign)) {
    writeLine(ed, kBadFormatting);
    rejectRecord(ed, ps, RejectKind::BadFormatUnread);
    return LineResult::Done;
  }

  // 3. The record, read afresh from its file. An error here skips the rest
  // of the file.
  bool found = false;
  try {
    found = lookupRecord(ed, ps.lineCallsign, ps.filePath);
  } catch (const DosError&) {
    return LineResult::SkipFile;
  }
  ed.notFound = false;
  if (!found || !isOwnRecord(ed.lastRecordText, ps.recordLine)) {
    skipLine(ed, ps, kSkippedNotFound);
    return LineResult::Done;
  }
  WpRecord& r = ed.record;

  // 4. Formatting of the fields.
  for (const std::string* field : {&r.homeBoard, &r.lastOn, &r.expires, &r.name, &r.zip, &r.location}) {
    if (hasTilde(*field)) {
      writeLine(ed, kBadFormatting);
      rejectRecord(ed, ps, RejectKind::Read);
      return LineResult::Done;
    }
  }

  const PassCriteria& c = ed.criteria;

  // 5. Date purge.
  if (c.purgeByDate && isOld(ed, r.lastOn)) {
    if (!c.askFirst || askAboutRecord(ed, ps, kDeleteSave, false) == 'D') {
      rejectRecord(ed, ps, RejectKind::Read);
    } else {
      keptOnRequest(ed, ps);
    }
    return LineResult::Done;
  }

  // 6. Home BBS change: a record of such a pass is not checked further.
  if (c.changeHome) {
    homeChange(ed, ps);
    return LineResult::Done;
  }

  // 7. Filter.
  if (c.filterOn) {
    for (int i = 0; i < 5; ++i) {
      const std::string& sel = c.filterSelections[i];
      if (!sel.empty() && ps.recordLine.find(sel) != std::string::npos) {
        ps.filterStop = i + 1;
        break;
      }
    }
    bool filterReject = c.filterKeeps ? !ps.filterStop : ps.filterStop.has_value();
    if (filterReject) {
      if (!c.askFirst || askAboutRecord(ed, ps, kDeleteSave, true) == 'D') {
        rejectRecord(ed, ps, RejectKind::Read);
      } else {
        keptOnRequest(ed, ps);
      }
      return LineResult::Done;
    }
  }

  // 8. Callsign with a digit.
  if (!hasDigit(r.callsign)) {
    writeLine(ed, "Rejected " + ps.recordLine + " Bad callsign");
    rejectRecord(ed, ps, RejectKind::Read);
    return LineResult::Done;
  }

  // 9. Home BBS with a digit.
  if (!hasDigit(r.homeBoard)) {
    writeLine(ed, "Rejected " + ps.recordLine + " Bad QTH data");
    rejectRecord(ed, ps, RejectKind::Read);
    return LineResult::Done;
  }

  // 10. Hierarchical address.
  if (r.homeBoard.find('.') == std::string::npos) {
    lookupHierAddress(ed, r.homeBoard);
    if (r.homeBoard.find('.') == std::string::npos) {
      writeLine(ed, "Rejected Bad QTH data");
      writeLine(ed, ps.recordLine);
      rejectRecord(ed, ps, RejectKind::Read);
      return LineResult::Done;
    }
    writeLine(ed, "Repaired Bad QTH data " + r.homeBoard);
    storeAndRemember(ed);
  }

  // 11. Blank fields.
  fillBlanks(ed, ps);

  // 12. Ok.
  writeLine(ed, "Ok " + numberDisplay(ps.okCount + 1));
  writeLine(ed, std::to_string(ps.fileNumber) + ed.lastRecordText);
  refreshSavedCursor(ed);
  ++ps.okCount;
  return LineResult::Done;
}

namespace {

// Between records: a waiting key pauses the pass. True when the operator
// quits.
bool quitAtPause(EditorState& ed) {
  if (!ed.pf.pollKey()) return false;
  ScreenModel& screen = ed.screen();
  screen.locate(25, 10);
  screen.write(kPauseHint);
  if (upperKey(ed.pf.waitKey()) == 'Q') return true;
  screen.locate(25, 10);
  screen.write(kStopHintResume);
  screen.locate(24, 1);
  return false;
}

enum class FileResult { Done, Quit };

// One file of the set: snapshot, then its lines one by one.
FileResult visitFile(EditorState& ed, PassState& ps) {
  std::string content;
  // An error while the file is opened skips it; a file too large to hold
  // once opened is the general handler's.
  try {
    content = readWpFile(ed.files(), ps.filePath);
  } catch (const DosError& e) {
    if (e.number() == err::kOutOfStringSpace) throw;
    return FileResult::Done;
  }
  // A short file is deleted under the board lock, and only when it is still
  // short then: a record stored into it since stays.
  std::optional<Files::Lock> lock;
  if (static_cast<std::int64_t>(content.size()) < kMinFileSize) {
    lock.emplace(lockBoardOf(ed.files(), ps.filePath));
    content = readWpFile(ed.files(), ps.filePath);
  }
  if (static_cast<std::int64_t>(content.size()) < kMinFileSize) {
    // Too short to be checked, and deleted. A whole record fits in fewer
    // than 20 bytes, so every line with text goes to the reject file first:
    // no record leaves the set without being logged.
    // Lines end at a CR or an LF here, so no text is cut off an entry.
    std::string_view rest = content;
    while (!rest.empty()) {
      const std::size_t end = rest.find_first_of("\r\n");
      const std::string_view line = rest.substr(0, end);
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
      bool text = false;
      for (char c : line) text = text || static_cast<unsigned char>(c) > 32;
      if (text) appendReject(ed.files(), std::string(line) + '\r');
    }
    ed.files().remove(ps.filePath);
    return FileResult::Done;
  }
  lock.reset();
  std::string snapshot = std::move(content) + "   ";
  std::size_t at = 0;  // the snapshot's lines before `at` are used up
  while (snapshot.size() - at >= kMinLineRest) {
    std::size_t cr = snapshot.find('\r', at);
    if (cr == std::string::npos) {
      // A last piece without a line end: the line is what the file holds
      // after the last line end (the appended blanks are not part of it).
      ps.recordLine = snapshot.substr(at, snapshot.size() - 3 - at);
      at = snapshot.size();
    } else {
      ps.recordLine = snapshot.substr(at, cr + 1 - at);
      at = std::min(cr + 2, snapshot.size());
    }
    if (checkRecord(ed, ps) == LineResult::SkipFile) return FileResult::Done;
    if (quitAtPause(ed)) return FileResult::Quit;
  }
  return FileResult::Done;
}

void showSummary(EditorState& ed, const PassState& ps) {
  ScreenModel& screen = ed.screen();
  screen.clear();
  ed.pf.bell();
  showTitle(screen, " Found & cleaned up " + std::to_string(ps.cleanedCount) +
                        " lines , You have " + std::to_string(ps.okCount) + " WPage files");
  showPrompt(screen, "Hit any key to proceed");
  // A few seconds to read it; a key ends the wait at once and is consumed.
  ed.pf.pause(kSummarySeconds);
  ed.pf.pollKey();
}

}  // namespace

Next runMaintenancePass(EditorState& ed) {
  ed.passRunning = true;
  PassState ps;
  ScreenModel& screen = ed.screen();
  screen.clear();
  screen.locate(25, 10);
  screen.write(kStopHintStart);
  screen.locate(24, 1);
  if (ed.startLetter < 'A' || ed.startLetter > 'Z') ed.startLetter = 'A';

  const bool small = ed.parms.smallFormat();
  for (const WpFileRef& file : visitingOrder(ed.parms, static_cast<char>(ed.startLetter))) {
    ps.fileNumber = small ? 9 : file.group - '0';
    ps.filePath = file.path;
    ed.recordPath = file.path;
    if (visitFile(ed, ps) == FileResult::Quit) return Next::MainMenu;
  }
  showSummary(ed, ps);
  return Next::MainMenu;
}

}  // namespace wp
