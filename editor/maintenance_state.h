#pragma once
// What the maintenance menu and its passes keep for the whole run of the
// editor: the criteria the menu's dialogs set, the start letter of the "B"
// choice, the run's answers to the fill offer, the hierarchical addresses
// completed so far, and the reject viewer's notice for the menu.

#include <array>
#include <string>
#include <vector>

namespace wp {

// Criteria of a maintenance pass, set by the maintenance menu's dialogs. At
// most one of purgeByDate, changeHome and filterOn is on in a pass; the
// menu switches the four flags off each time it is shown, the texts keep
// their last values for the run.
struct PassCriteria {
  bool purgeByDate = false;
  std::string purgeDate;  // YrMoDa as typed, upper-cased
  bool changeHome = false;
  std::string oldHomeBoard;    // the callsign of the home BBS replaced
  std::string newHomeAddress;  // the home BBS that replaces it, whole
  bool filterOn = false;
  bool filterKeeps = false;  // true: keep filter; false: delete filter
  std::array<std::string, 5> filterSelections;  // empty: not used
  bool askFirst = false;  // ask before each deletion or change
};

struct MaintenanceState {
  PassCriteria criteria;
  // The character code of the key typed at the "B" choice, upper-cased; 0
  // until then. A pass starts at it ("A" when it is no letter).
  int startLetter = 0;
  // "A" to the fill offer: from then on blanks are filled and stored
  // without asking. "D": the offer is not made again. Both for the run.
  bool fillAllBlanks = false;
  bool neverAskFill = false;
  // Completions of bare home BBS callsigns read from the lookup file (at
  // most 50 for the run).
  std::vector<std::string> hierAddressCache;
  // The reject viewer found no reject file: the menu says so once.
  bool noRejectNotice = false;
};

}  // namespace wp
