#include "editor/unattended_pass.h"

#include <memory>

#include "common/dry_run_board_writer.h"
#include "editor/callbook_client.h"
#include "editor/callbook_fill.h"
#include "editor/error_handler.h"
#include "editor/hier_lookup.h"
#include "editor/maintenance_pass.h"
#include "editor/pass_report.h"
#include "editor/screen_helpers.h"
#include "editor/unattended_run.h"
#include "platform/multiplex/multiplex.h"

namespace wp {

namespace {

// The pass without a screen: nothing drawn, nothing asked. The answers are
// the "all" answers the run was started with; with them no question comes
// up, and one that did would be answered as they say.
class UnattendedPassFace : public PassFace {
 public:
  UnattendedPassFace(EditorState& ed, BoardWriter& writer) : ed_(ed), writer_(writer) {}

  char answer(const Verdict& v, const LineFacts&) override {
    switch (v.question) {
      case Question::DeleteOrSave: return 'D';
      case Question::ChangeHome: return 'Y';
      case Question::FillBlanks: return 'A';
    }
    return 0;
  }
  std::string completeHome(const std::string& homeBoard) override {
    std::string home = homeBoard;
    std::vector<std::string>& cache = ed_.maintenance.hierAddressCache;
    if (!completeFromTable(cache, home)) completeFromFile(ed_.files(), writer_, ed_.parms.hLookupFile, cache, home);
    return home;
  }
  WpRecord fillBlanks(const WpRecord& record, std::string_view shownText) override {
    WpRecord filled = record;
    fillFromCallbook(ed_.pf, writer_, ed_.callbookPresent, filled, shownText);
    return filled;
  }
  void decided(const Verdict&, const LineFacts&, long) override {}

 private:
  EditorState& ed_;
  BoardWriter& writer_;
};

}  // namespace

int runPassRequest(Platform& pf, const PassRequest& request) {
  EditorState ed(pf);
  return underErrorHandler(ed, [&] {
    const std::unique_ptr<BoardWriter> writer = makeBoardWriter(pf.files(), request.dryRun);
    // The editor's start-up, less the screen: the callbook is asked only
    // when the pass may fill from it, and FIND.NOT (the callsigns a fill
    // did not find) is begun afresh only by a run that may fill.
    ed.callbookPresent = request.fill && probeCallbook(pf);
    // Said, not only done without: a run as another user (root on a
    // board's behalf) looks in that user's place, and may find none there.
    if (request.fill && !ed.callbookPresent)
      pf.reportError("--fill: no callbook answers at " +
                     multiplexSocketPath(pf.env("XDG_RUNTIME_DIR").value_or(""), samapiIdentifier(pf)) +
                     "; nothing is filled");
    ed.parms = loadParms(ed.files());
    requireWpDirectory(ed);
    if (request.fill) writer->removeFile(kFindNotFileName);
    MaintenanceState& m = ed.maintenance;
    m.criteria = request.criteria;
    m.criteria.askFirst = false;
    m.startLetter = 'A';
    m.fillAllBlanks = request.fill;
    m.neverAskFill = !request.fill;
    UnattendedPassFace face(ed, *writer);
    PassReport report(pf, request.dryRun ? "; dry run, nothing written" : "");
    performPass({ed, *writer, face, report});
    return 0;
  });
}

}  // namespace wp
