#include "editor/maintenance_pass.h"

#include <string_view>

#include "common/byte_text.h"
#include "common/wp_date.h"
#include "common/wp_file_set.h"
#include "editor/callbook_fill.h"
#include "editor/hier_lookup.h"
#include "editor/pass_lines.h"
#include "editor/pass_screen.h"
#include "editor/screen_helpers.h"
#include "editor/record_lookup.h"
#include "editor/record_screen.h"
#include "editor/reject_file.h"
#include "platform/system/dos_error.h"

namespace wp {

namespace {

constexpr std::string_view kBadFormatting = " Rejected bad formatting ";
constexpr std::string_view kSkippedNoCallsign = " Skipped, no callsign";
constexpr std::string_view kSkippedNotFound = " Skipped, not found";

// A file shorter than this holds no record; the pass deletes it.
constexpr std::int64_t kMinFileSize = 20;

bool hasDigit(std::string_view s) {
  return s.find_first_of("0123456789") != std::string_view::npos;
}

// A "~" inside a value is a field tag where none belongs: bad formatting.
bool hasTilde(std::string_view s) { return s.find('~') != std::string_view::npos; }

bool isOld(const EditorState& ed, std::string_view lastOn) {
  return isLastOnBefore(lastOn, ed.criteria.purgeDate);
}

// The write-back while the pass runs: the current record stored in place
// of its line, without a question; the record keeps its fields. Nothing is
// written in a dry run.
void passStore(EditorState& ed) {
  if (!ed.dryRun) saveRecord(ed, SaveKind::Store);
}

// Stores the current record after a repair or a fill and makes the stored
// line the last record text (in the form a lookup would give it).
void storeAndRemember(EditorState& ed) {
  passStore(ed);
  std::string line = formatRecordLine(ed.record);
  if (!line.empty() && line.back() == '\n') line.pop_back();
  ed.lastRecordText = line + " ";
  ed.lastRecordTextValid = true;
}

// ---------------------------------------------------------------------------
// The check of one line, in twelve steps. Each step either lets the line go
// on to the next step or is the last one for it (reported, and the record
// kept, changed or rejected); reading the record may end the whole file.

enum class Step { Next, LineDone, FileDone };

// 1. The callsign word of the line; a line without one is left alone.
Step takeLineCallsign(EditorState& ed, PassState& ps) {
  std::optional<std::string> callsign = lineCallsign(ps.recordLine);
  if (!callsign) {
    skippedLine(ed, ps, kSkippedNoCallsign);
    return Step::LineDone;
  }
  ps.lineCallsign = std::move(*callsign);
  return Step::Next;
}

// 2. A "~" in the first word: badly formatted, rejected without reading it.
Step rejectBadCallsignWord(EditorState& ed, PassState& ps) {
  if (!hasTilde(ps.lineCallsign)) return Step::Next;
  writeLine(ed, kBadFormatting);
  rejectRecord(ed, ps, RejectKind::BadFormatUnread);
  return Step::LineDone;
}

// 3. The record, read afresh from its file; it must be this line's own. An
// error here skips the rest of the file.
Step readOwnRecord(EditorState& ed, PassState& ps) {
  bool found = false;
  try {
    found = lookupRecord(ed, ps.lineCallsign, ps.filePath);
  } catch (const DosError&) {
    return Step::FileDone;
  }
  ed.notFound = false;
  if (!found || !isOwnRecord(ed.lastRecordText, ps.recordLine)) {
    skippedLine(ed, ps, kSkippedNotFound);
    return Step::LineDone;
  }
  return Step::Next;
}

// 4. A "~" in any field: badly formatted.
Step rejectBadFields(EditorState& ed, PassState& ps) {
  const WpRecord& r = ed.record;
  for (const std::string* field : {&r.homeBoard, &r.lastOn, &r.expires, &r.name, &r.zip, &r.location}) {
    if (hasTilde(*field)) {
      writeLine(ed, kBadFormatting);
      rejectRecord(ed, ps, RejectKind::Read);
      return Step::LineDone;
    }
  }
  return Step::Next;
}

// A record a criterion rejects goes, unless the operator, asked first,
// saves it.
void rejectUnlessSaved(EditorState& ed, PassState& ps, Criterion rejectedBy) {
  if (confirmDelete(ed, ps, rejectedBy)) {
    rejectRecord(ed, ps, RejectKind::Read);
  } else {
    keptOnRequest(ed, ps);
  }
}

// 5. The date purge: a record last on before the purge date goes, unless
// the operator, asked, saves it.
Step purgeOldRecord(EditorState& ed, PassState& ps) {
  if (!ed.criteria.purgeByDate || !isOld(ed, ed.record.lastOn)) return Step::Next;
  rejectUnlessSaved(ed, ps, Criterion::DatePurge);
  return Step::LineDone;
}

// 6. The home BBS change; a record of such a pass is not checked further.
Step changeHomeBoard(EditorState& ed, PassState& ps) {
  if (!ed.criteria.changeHome) return Step::Next;
  const PassCriteria& c = ed.criteria;
  writeLine(ed, ed.record.callsign);
  std::string_view home = ed.record.homeBoard;
  std::size_t dot = home.find('.');
  std::string_view board = dot == std::string_view::npos ? std::string_view() : home.substr(0, dot + 1);
  if (board != c.oldHomeBoard + ".") return Step::LineDone;
  ScreenModel& screen = ed.screen();
  if (c.askFirst) {
    std::string prompt = "Change Home to " + c.newHomeAddress + " <Y>es <N>o <D>ont ask anymore ?";
    char answer = askAboutRecord(ed, ps, prompt, Criterion::HomeChange);
    if (answer == 'D') {
      ed.criteria.askFirst = false;
    } else if (answer != 'Y') {
      screen.locate(24, 1);
      writeLine(ed, "Left this file unchanged");
      screen.locate(23, 1);
      writeLine(ed, ps.recordLine);
      ed.pf.pause(1);
      return Step::LineDone;
    }
  }
  screen.locate(24, 1);
  writeLine(ed, "Changed this hierarchical address ");
  writeLine(ed, ps.recordLine);
  screen.locate(23, 1);
  writeLine(ed, "To " + c.newHomeAddress);
  ps.reportLine = true;
  ed.record.homeBoard = c.newHomeAddress;
  passStore(ed);
  ed.pf.pause(1);
  return Step::LineDone;
}

// 7. The filter: the first of the five selections the line holds decides;
// a keep filter rejects a line that holds none, a delete filter one that
// holds any, unless the operator, asked, saves it.
Step applyFilter(EditorState& ed, PassState& ps) {
  const PassCriteria& c = ed.criteria;
  if (!c.filterOn) return Step::Next;
  for (int i = 0; i < 5; ++i) {
    const std::string& sel = c.filterSelections[i];
    if (!sel.empty() && ps.recordLine.find(sel) != std::string::npos) {
      ps.filterStop = i + 1;
      break;
    }
  }
  const bool filterReject = c.filterKeeps ? !ps.filterStop : ps.filterStop.has_value();
  if (!filterReject) return Step::Next;
  rejectUnlessSaved(ed, ps, Criterion::Filter);
  return Step::LineDone;
}

// 8. A callsign holds a digit.
Step requireCallsignDigit(EditorState& ed, PassState& ps) {
  if (hasDigit(ed.record.callsign)) return Step::Next;
  writeLine(ed, "Rejected " + ps.recordLine + " Bad callsign");
  rejectRecord(ed, ps, RejectKind::Read);
  return Step::LineDone;
}

// 9. A home BBS holds a digit.
Step requireHomeDigit(EditorState& ed, PassState& ps) {
  if (hasDigit(ed.record.homeBoard)) return Step::Next;
  writeLine(ed, "Rejected " + ps.recordLine + " Bad QTH data");
  rejectRecord(ed, ps, RejectKind::Read);
  return Step::LineDone;
}

// 10. A home BBS without a hierarchical address is completed from the
// lookup file and stored, or rejected when it cannot be.
Step completeHierAddress(EditorState& ed, PassState& ps) {
  WpRecord& r = ed.record;
  if (r.homeBoard.find('.') != std::string::npos) return Step::Next;
  lookupHierAddress(ed, r.homeBoard);
  if (r.homeBoard.find('.') == std::string::npos) {
    writeLine(ed, "Rejected Bad QTH data");
    writeLine(ed, ps.recordLine);
    rejectRecord(ed, ps, RejectKind::Read);
    return Step::LineDone;
  }
  writeLine(ed, "Repaired Bad QTH data " + r.homeBoard);
  ps.reportLine = true;
  storeAndRemember(ed);
  return Step::Next;
}

// 11. Blank name, zip or location offered to the callbook.
Step fillBlankFields(EditorState& ed, PassState& ps) {
  const WpRecord& r = ed.record;
  if (!(r.name.empty() || r.zip.empty() || r.location.empty())) return Step::Next;
  if (!ed.callbookPresent || ed.neverAskFill) return Step::Next;
  fillBlanksFromCallbook(ed);
  if (ed.fillAllBlanks) {
    ++ps.cleanedCount;
    ps.reportLine = true;
    ed.screen().newLine();
    storeAndRemember(ed);
    return Step::Next;
  }
  const char answer = offerFill(ed);
  if (answer == 'A') ed.fillAllBlanks = true;
  if (answer == 'A' || answer == 'Y') {
    ++ps.cleanedCount;
    ps.reportLine = true;
    storeAndRemember(ed);
  } else if (answer == 'D') {
    ed.neverAskFill = true;
  }
  return Step::Next;
}

// 12. Ok: counted, and shown with its file number.
Step countOk(EditorState& ed, PassState& ps) {
  writeLine(ed, "Ok " + numberShown(ps.okCount + 1));
  writeLine(ed, std::to_string(ps.fileNumber) + ed.lastRecordText);
  rememberCursor(ed);
  ++ps.okCount;
  return Step::LineDone;
}

// The steps in the order the check takes them.
using CheckStep = Step (*)(EditorState&, PassState&);
constexpr CheckStep kCheckSteps[] = {
    takeLineCallsign,
    rejectBadCallsignWord,
    readOwnRecord,
    rejectBadFields,
    purgeOldRecord,
    changeHomeBoard,
    applyFilter,
    requireCallsignDigit,
    requireHomeDigit,
    completeHierAddress,
    fillBlankFields,
    countOk,
};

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
  rememberCursor(ed);
  ++ps.cleanedCount;
  ps.reportLine = true;
  // The reject file is complete on disk before the record leaves its file.
  if (!ed.dryRun) {
    appendReject(ed.files(), ps.recordLine);
    removeExactLine(ed.files(), ps.filePath, ps.recordLine);
  }
  ed.pf.pause(1);
}

namespace {

LineResult runCheckSteps(EditorState& ed, PassState& ps) {
  for (CheckStep step : kCheckSteps) {
    switch (step(ed, ps)) {
      case Step::Next: continue;
      case Step::LineDone: return LineResult::Done;
      case Step::FileDone: return LineResult::SkipFile;
    }
  }
  return LineResult::Done;
}

}  // namespace

LineResult checkRecord(EditorState& ed, PassState& ps) {
  ps.filterStop.reset();
  ps.reportLine = false;
  ed.passReport.clear();
  const LineResult result = runCheckSteps(ed, ps);
  if (ps.reportLine) ed.pf.report(ed.passReport);
  ed.passReport.clear();
  return result;
}

namespace {

// ---------------------------------------------------------------------------
// The walk over the file set.

enum class FileResult { Done, Quit };

// A file too short to be checked is deleted. A whole record fits in fewer
// than 20 bytes, so every line with text goes to the reject file first: no
// record leaves the set without being logged.
void deleteShortFile(EditorState& ed, const PassState& ps, std::string_view content) {
  for (const std::string& entry : shortFileEntries(content)) {
    ed.pf.report("Rejected " + entry + " (" + ps.filePath + " is shorter than 20 bytes and deleted)");
    if (!ed.dryRun) appendReject(ed.files(), entry);
  }
  if (!ed.dryRun) ed.files().remove(ps.filePath);
}

// One file of the set: snapshot, then its lines one by one.
FileResult visitFile(EditorState& ed, PassState& ps) {
  // An error while the file is read skips it; a file too large to hold
  // once opened is the general handler's.
  const auto read = [&]() -> std::optional<std::string> {
    try {
      return readWpFile(ed.files(), ps.filePath);
    } catch (const DosError& e) {
      if (e.number() == err::kOutOfStringSpace) throw;
      return std::nullopt;
    }
  };
  // A missing file would be created empty and at once deleted as short: a
  // dry run, which creates nothing, leaves it missing.
  if (ed.dryRun && !ed.files().exists(ps.filePath)) return FileResult::Done;
  std::optional<std::string> content = read();
  if (!content) return FileResult::Done;
  if (static_cast<std::int64_t>(content->size()) < kMinFileSize && ed.dryRun) {
    // A dry run takes no lock: the lock's clean-up would change files.
    deleteShortFile(ed, ps, *content);
    return FileResult::Done;
  }
  if (static_cast<std::int64_t>(content->size()) < kMinFileSize) {
    // Deleted under the board lock, and only when still short then: a
    // record stored into it since stays, and the file is checked.
    const Files::Lock lock = lockBoardOf(ed.files(), ps.filePath);
    content = read();
    if (!content) return FileResult::Done;
    if (static_cast<std::int64_t>(content->size()) < kMinFileSize) {
      deleteShortFile(ed, ps, *content);
      return FileResult::Done;
    }
  }
  PassSnapshot snapshot(std::move(*content));
  while (std::optional<std::string> line = snapshot.nextLine()) {
    ps.recordLine = std::move(*line);
    try {
      if (checkRecord(ed, ps) == LineResult::SkipFile) return FileResult::Done;
    } catch (const FileKeptChanging&) {
      // A writer without the lock kept changing the file under the pass's
      // own write: the file is left for the next pass, the others go on.
      // What was rejected stays in the reject file; the record with it.
      writeLine(ed, ps.filePath + " busy, left for the next pass");
      ++ps.busyFiles;
      return FileResult::Done;
    }
    if (quitAtPause(ed)) return FileResult::Quit;
  }
  return FileResult::Done;
}

}  // namespace

Next runMaintenancePass(EditorState& ed) {
  ed.passRunning = true;
  PassState ps;
  showPassStart(ed);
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
