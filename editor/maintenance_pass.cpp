#include "editor/maintenance_pass.h"

#include "common/wp_file_set.h"
#include "editor/pass_lines.h"
#include "editor/pass_report.h"
#include "editor/pass_screen.h"
#include "editor/reject_file.h"
#include "editor/visited_file.h"
#include "platform/system/dos_error.h"

namespace wp {

namespace {

// A file shorter than this holds no record; the pass deletes it.
constexpr std::size_t kMinFileSize = 20;

// The pass under way.
struct Performer {
  const PassSetup& setup;
  long cleanedCount = 0;  // records rejected, plus records stored after the fill offer
  long okCount = 0;       // records that went through all checks
  std::string filePath;
  std::optional<VisitedFile> file;  // the file being visited

  PassCriteria& criteria() { return setup.ed.maintenance.criteria; }
  BoardWriter& writer() { return setup.writer; }
  PassFace& face() { return setup.face; }
  PassReport& report() { return setup.report; }
};

PassAnswers answersOf(const EditorState& ed) {
  return {ed.maintenance.fillAllBlanks, ed.maintenance.neverAskFill, ed.callbookPresent};
}

// What the line's answer changes for the rest of the run.
void keepAnswers(Performer& p, const Verdict& v) {
  MaintenanceState& m = p.setup.ed.maintenance;
  if (v.stopAsking) m.criteria.askFirst = false;
  if (v.fillAllFromNow) m.fillAllBlanks = true;
  if (v.neverAskFillFromNow) m.neverAskFill = true;
}

void store(Performer& p, const WpRecord& record) {
  p.file->written();
  p.writer().storeRecordLine(p.filePath, formatRecordLine(record), SaveKind::Store);
}

// The fate of the line: drawn, written, and reported once written (a write
// that fails reports nothing it did not do).
void performFate(Performer& p, const Verdict& v, const LineFacts& facts) {
  p.face().decided(v, facts, p.okCount);
  switch (v.fate) {
    case Fate::Rejected:
      ++p.cleanedCount;
      // The reject file is complete on disk before the record leaves its file.
      appendReject(p.writer(), facts.line);
      p.file->written();
      p.writer().removeExactLine(p.filePath, facts.line);
      break;
    case Fate::HomeChanged:
      store(p, v.record);
      break;
    case Fate::Ok:
      ++p.okCount;
      break;
    default:
      break;
  }
  p.report().decided(v, facts, p.criteria());
  p.face().settled(v);
}

// What was decided on the way (a repair, a fill stored), done once each.
struct LineDone {
  bool repaired = false;
  bool filled = false;
};

void performDecided(Performer& p, const Verdict& v, const LineFacts& facts, LineDone& done) {
  if (v.repairedHome && !done.repaired) {
    done.repaired = true;
    p.face().repaired(v);
    store(p, v.record);
    p.report().repaired(v);
  }
  if (v.fillStored && !done.filled) {
    done.filled = true;
    ++p.cleanedCount;
    p.face().filled(v, facts);
    store(p, v.record);
    p.report().filled(v, *facts.record);
  }
}

enum class LineResult { Done, SkipFile };

// One line of the snapshot: judged, and each need met, until its fate.
LineResult performLine(Performer& p, std::string line) {
  LineFacts facts{std::move(line)};
  LineDone done;
  for (;;) {
    const Verdict v = judgeLine(facts, p.criteria(), answersOf(p.setup.ed));
    performDecided(p, v, facts, done);
    switch (v.need) {
      case Need::Record:
        try {
          facts.record = p.file->record(v.callsign);
        } catch (const DosError&) {
          return LineResult::SkipFile;
        }
        facts.recordRead = true;
        break;
      case Need::HomeCompletion:
        facts.completedHome = p.face().completeHome(v.record.homeBoard);
        break;
      case Need::Callbook:
        facts.filled = p.face().fillBlanks(v.record, v.shownText);
        break;
      case Need::Answer:
        facts.answer = p.face().answer(v, facts);
        break;
      case Need::Nothing:
        keepAnswers(p, v);
        performFate(p, v, facts);
        return LineResult::Done;
    }
  }
}

// A file too short to be checked is deleted, under the board lock and only
// when still short then (a record stored into it since stays, and the file
// is checked). A whole record fits in fewer than 20 bytes, so every line
// with text goes to the reject file first: no record leaves the set
// without being logged.
std::optional<std::string> deleteIfShort(Performer& p) {
  const std::optional<Files::Lock> lock = p.writer().lockBoard(p.filePath);
  std::optional<std::string> now = p.writer().read(p.filePath);
  if (!now) return std::nullopt;
  if (now->size() >= kMinFileSize) return now;
  const std::vector<std::string> entries = shortFileEntries(*now);
  for (const std::string& entry : entries) appendReject(p.writer(), entry);
  p.writer().removeFile(p.filePath);
  for (const std::string& entry : entries) p.report().shortFileEntry(p.filePath, entry);
  p.report().shortFileDeleted(p.filePath);
  return std::nullopt;
}

enum class FileResult { Done, Quit };

// An error while the file is read skips it; a file too large to hold
// once opened is the general handler's.
std::optional<std::string> readFile(Performer& p, FileStamp& stamp) {
  try {
    return p.writer().read(p.filePath, &stamp);
  } catch (const DosError& e) {
    if (e.number() == err::kOutOfStringSpace) throw;
    return std::nullopt;
  }
}

// One file of the set: snapshot, then its lines one by one.
FileResult visitFile(Performer& p) {
  FileStamp stamp;
  std::optional<std::string> content = readFile(p, stamp);
  if (!content) return FileResult::Done;
  p.report().fileRead();
  if (content->size() < kMinFileSize) {
    content = deleteIfShort(p);
    if (!content) return FileResult::Done;
    stamp = FileStamp{};  // read again, unstamped: the first record reads it once more
  }
  p.file.emplace(p.writer(), p.filePath, *content, stamp);
  PassSnapshot snapshot(std::move(*content));
  while (std::optional<std::string> line = snapshot.nextLine()) {
    try {
      if (performLine(p, std::move(*line)) == LineResult::SkipFile) return FileResult::Done;
    } catch (const FileKeptChanging&) {
      // A writer without the lock kept changing the file under the pass's
      // own write: the file is left for the next pass, the others go on.
      // What was rejected stays in the reject file; the record with it.
      p.face().fileBusy(p.filePath);
      p.report().fileBusy(p.filePath);
      return FileResult::Done;
    }
    if (p.face().quitAtPause()) return FileResult::Quit;
  }
  return FileResult::Done;
}

}  // namespace

bool performPass(const PassSetup& setup) {
  Performer p{setup};
  setup.face.passStarts();
  int& start = setup.ed.maintenance.startLetter;
  if (start < 'A' || start > 'Z') start = 'A';
  const bool small = setup.ed.parms.smallFormat();
  for (const WpFileRef& file : visitingOrder(setup.ed.parms, static_cast<char>(start))) {
    p.filePath = file.path;
    setup.face.fileStarts(small ? 9 : file.group - '0');
    if (visitFile(p) == FileResult::Quit) return false;
  }
  setup.face.summary(p.cleanedCount, p.okCount);
  setup.report.summary();
  return true;
}

Next runMaintenancePass(EditorState& ed) {
  ScreenPassFace face(ed, ed.writer());
  PassReport report(ed.pf);
  performPass({ed, ed.writer(), face, report});
  return Next::MainMenu;
}

}  // namespace wp
