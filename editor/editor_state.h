#pragma once
// The editor-wide state of Varnel, shared by its activities. One object of
// this type lives for the run; every activity takes it by reference. It
// holds what the frame carries from one activity to the next: the
// configuration, the current record, the listing's state, the maintenance
// state of the run, and the board writer of the screens.

#include <optional>
#include <string>

#include "common/files_board_writer.h"
#include "common/parms.h"
#include "common/wp_file_set.h"
#include "editor/maintenance_state.h"
#include "platform/platform.h"

namespace wp {

struct CursorPos {
  int row = 1;
  int col = 1;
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
  Listing,          // browse the set from listing.fromLetter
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
  char fromLetter = 'A';  // the letter the listing starts at
};

struct EditorState {
  explicit EditorState(Platform& p) : pf(p), writer_(p.files()) {}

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
  bool lastRecordTextValid = false;  // false until a lookup set it

  ListingState listing;
  MaintenanceState maintenance;

  Files& files() { return pf.files(); }
  ScreenModel& screen() { return pf.screen(); }
  // Every write of the screens' activities goes through it.
  BoardWriter& writer() { return writer_; }

 private:
  FilesBoardWriter writer_;
};

}  // namespace wp
