#pragma once
// The editor-wide state of Varnel, shared by its activities. One object of
// this type lives for the run; every activity takes it by reference.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "common/parms.h"
#include "common/wp_file_set.h"
#include "platform/platform.h"

namespace wp {

struct CursorPos {
  int row = 1;
  int col = 1;
};

// Criteria of a maintenance pass, set by the maintenance menu's dialogs.
struct PassCriteria {
  bool purgeByDate = false;
  std::string purgeDate;
  bool changeHome = false;
  std::string oldHomeBoard;
  std::string newHomeAddress;
  bool filterOn = false;
  bool filterKeeps = false;
  std::array<std::string, 5> filterSelections;
  bool askFirst = false;
};

// Where the editor's main loop goes next. Each activity returns one of these;
// the loop in Editor::run calls the next activity, so the stack stays flat
// however long the operator works.
enum class Next {
  MainMenu,         // draw the main menu and read a key
  Dispatch,         // act on menuKey without drawing the menu
  FindPrompt,       // the Find/Edit prompt from its first step
  FindPromptRead,   // the Find/Edit prompt at its reading step, cursor kept
  AddPrompt,
  RecordScreen,     // show recordDisplay and run the record screen
  Listing,          // browse the set from listing.startLetter
  MaintenanceMenu,
  MaintenancePass,
  ViewRejects,
  End,              // the program ends normally
};

struct ListingState {
  int linesListed = 0;
  int jumpCount = 0;
  bool allMode = false;
  int pageLines = 0;
  bool listingDone = false;
  char startLetter = 'A';
};

struct EditorState {
  explicit EditorState(Platform& p) : pf(p) {}

  Platform& pf;
  ParmsConfig parms;

  // Frame.
  bool callbookPresent = false;
  CursorPos savedCursor;
  char menuKey = 0;

  // The current record.
  WpRecord record;
  std::optional<std::string> recordPath;  // nothing: the callsign has no file
  std::string recordDisplay;
  bool notFound = false;
  std::string lastRecordText;
  bool lastRecordTextValid = false;  // false until a lookup or a pass store set it

  // Listing.
  ListingState listing;

  // Maintenance.
  PassCriteria criteria;
  bool passRunning = false;
  int startLetter = 0;
  bool fillAllBlanks = false;
  bool neverAskFill = false;
  bool noRejectNotice = false;
  // An unattended run's pass (the answers come from its options): what the
  // pass wrote for the current line, reported as one line when the line's
  // record is rejected, repaired, changed or filled.
  std::string passReport;
  // A dry run: the pass decides and reports as always but writes nothing
  // (no White Pages file, VARNEL.REJ, FIND.NOT or lookup file byte).
  bool dryRun = false;

  // Hierarchical-address completions remembered for the run (at most 50).
  std::vector<std::string> hierAddressCache;

  Files& files() { return pf.files(); }
  ScreenModel& screen() { return pf.screen(); }
};

}  // namespace wp
