#pragma once
// The exchange's unattended activities of varnel, as the command line asks
// for them (see varnel(1)):
//   --merge-updates FILE...   partners' update lines merged (update_merge.h);
//                             "-" is standard input
//   --updates FILE            this board's changes announced
//                             (updates_announce.h); "-" is standard output;
//                             --all announces every record
//   --list                    with --call, --at, --area, --zip: the records
//                             selected (exchange_queries.h); --json
//   --answer-queries FILE     a query message answered
//   --merge-inbox DIR         every file of DIR merged, each once, moved to
//                             DIR/merged/ after a merge that read it whole
//   --updates-outbox DIR      the day's updates to a new file in DIR
//   --upkeep-merge FILE       --merge-inbox of the WP_INBOX the nightly
//                             upkeep's settings FILE name (upkeep_settings.h)
//   --upkeep-announce FILE    --updates-outbox of their WP_OUTBOX; either
//                             does nothing when its setting is not given
// --dry-run goes with the merges and the announcements: the board writer
// of a dry run stands in for the real one.

#include <optional>
#include <string>
#include <vector>

#include "common/wp_query.h"
#include "platform/command_line.h"
#include "platform/platform.h"

namespace wp {

struct ExchangeRequest {
  std::vector<std::string> mergeFiles;
  std::optional<std::string> updatesTo;
  bool all = false;
  bool list = false;
  RecordSelection selection;
  bool selectionGiven = false;
  bool json = false;
  std::optional<std::string> queriesFrom;
  std::optional<std::string> inbox;
  std::optional<std::string> outbox;
  std::optional<std::string> upkeepMerge;     // the settings file
  std::optional<std::string> upkeepAnnounce;  // the settings file
  int runs = 0;  // of the above, asked for
};

// The exchange's own options (for parseCommandLine).
std::vector<OptionSpec> exchangeOptions();
// Takes one option when it is one of the exchange's; false otherwise.
bool takeExchangeOption(ExchangeRequest& r, const GivenOption& o);
// What is wrong with the request as a whole, given the other options (a
// maintenance pass or --find asked for, --dry-run given), or nothing.
std::optional<std::string> exchangeConflict(const ExchangeRequest& r, bool passOrFind, bool find, bool dryRun,
                                            const std::vector<std::string>& operands);

// The inbox or outbox of --upkeep-merge or --upkeep-announce, read from the
// settings file (with the caller's rights, before the program takes on the
// board's owner). Returns 0 to go on; 1 after an error line (a file that
// cannot be read, a wrong line); nothing to do (the setting not given, no
// file) leaves the request without a run.
int takeUpkeepDirectories(ExchangeRequest& r);

// Runs the activity asked for; returns the exit status.
int runExchange(Platform& pf, const ExchangeRequest& r, bool dryRun);

}  // namespace wp
