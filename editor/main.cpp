// varnel: the White Pages editor. Without an argument it runs on the
// terminal exactly as it always did; the options run one maintenance pass,
// look up one callsign, or exchange the White Pages with partner boards,
// without a terminal (see varnel(1)).
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/byte_text.h"
#include "common/days_before.h"
#include "common/wp_date.h"
#include "editor/editor.h"
#include "editor/exchange_command.h"
#include "editor/find_command.h"
#include "editor/unattended_pass.h"
#include "editor/upkeep_settings.h"
#include "platform/files/board_owner.h"
#include "platform/command_line.h"
#include "platform/system/dos_error.h"
#include "platform/files/files.h"
#include "platform/files/host_file.h"
#include "platform/terminal_platform.h"
#include "platform/unattended_platform.h"

#ifndef VARNEL_VERSION
// Stands in only when the build defines no VARNEL_VERSION of its own; kProgram carries the value.
#define VARNEL_VERSION "0"
#endif

namespace {

// The limits written out here (36524 days, five texts) are enforced separately by daysOf and
// takeFilter, so a change to one of them has to be made in both places.
constexpr const char* kUsage =
    "Usage: varnel [-C DIR] [--check | --purge-before YYMMDD | --purge-older-than DAYS |"
    " --keep TEXT... | --delete TEXT... | --change-home OLD NEW | --upkeep FILE] [--fill] [--dry-run] |"
    " [-C DIR] --find CALLSIGN [--json] | [-C DIR] --merge-updates FILE... [--dry-run] |"
    " [-C DIR] --updates FILE [--all] [--dry-run] | [-C DIR] --list [--call P] [--at BBS] [--area A] [--zip P]"
    " [--json] | [-C DIR] --answer-queries FILE | [-C DIR] --merge-inbox DIR | [-C DIR] --updates-outbox DIR\n"
    "The White Pages editor. Without an option it runs on the terminal.\n"
    "A maintenance pass without a terminal (nothing is asked; each record rejected,\n"
    "repaired, changed or filled is one line on standard output, then the summary):\n"
    "      --check                 the check pass (every pass checks; alone, nothing else)\n"
    "      --purge-before YYMMDD   the date purge: records last on before the date\n"
    "      --purge-older-than DAYS the date purge with the date DAYS days before today\n"
    "                              (0 to 36524; a date before 1981 is 810101, the\n"
    "                              earliest a board holds; an empty DAYS: no purge)\n"
    "      --keep TEXT             keep only records holding a TEXT (up to 5 times)\n"
    "      --delete TEXT           take out records holding a TEXT (up to 5 times)\n"
    "      --change-home OLD NEW   home BBS OLD becomes the address NEW\n"
    "      --upkeep FILE           the nightly upkeep's pass: the check pass, the date purge\n"
    "                              when FILE sets PURGE_OLDER_THAN_DAYS (no FILE: none)\n"
    "      --fill                  fill blank fields from the callbook (when it answers)\n"
    "      --dry-run               change nothing; print what the pass would do\n"
    "      --find CALLSIGN         print the callsign's record as seven name: value lines\n"
    "The White Pages exchange:\n"
    "      --merge-updates FILE... merge the update lines of partners' messages (- is\n"
    "                              standard input); refused lines on standard error\n"
    "      --updates FILE          the update lines of the records added or changed since\n"
    "                              the last --updates (- is standard output); the first\n"
    "                              run announces nothing; --all announces every record\n"
    "      --list                  the records that --call PATTERN, --at BBS, --area\n"
    "                              ELEMENT and --zip PATTERN select (* and ?, any case)\n"
    "      --json                  with --find and --list: one JSON object per record\n"
    "      --answer-queries FILE   answer the CALL QTH? lines of a query message\n"
    "      --merge-inbox DIR       merge every file of DIR, moved to DIR/merged after it\n"
    "      --updates-outbox DIR    the day's updates to a new file WPyymmdd.TXT in DIR\n"
    "      --upkeep-merge FILE     --merge-inbox of the WP_INBOX of the upkeep's settings FILE\n"
    "      --upkeep-announce FILE  --updates-outbox of their WP_OUTBOX\n"
    "  -C, --board DIR             change to the board's directory (where PARMS.ZQ is) first\n"
    "      --help                  this text\n"
    "      --version               the version\n"
    "Exit status: 0 done (--find, --list: found), 1 an error was reported (--find,\n"
    "--list: not found), 2 a usage error.\n";

// Operands are allowed for the sake of --merge-updates, whose further files arrive as plain words;
// readRequest has exchangeConflict judge them before it uses them.
const wp::ProgramInfo kProgram{"varnel", VARNEL_VERSION, kUsage, /*takesOperands=*/true};

// Inclusive upper bound in daysOf, which serves both --purge-older-than and the upkeep's settings
// file. The error texts repeat the number.
constexpr long kMaxDays = 36524;

// What the options ask for; a usage error gives its status.
struct Request {
  wp::PassRequest pass;
  // Raised through countPass; more than one is a usage error. --check is left out because it may
  // accompany a criterion, and several --keep texts count once, since together they form one
  // filter.
  int passes = 0;  // criteria given (one at most)
  std::vector<std::string> passOptions;  // their options, as typed
  // Not empty means two things later: main reads the settings from this file, and runRequest words
  // a date error after the setting instead of the option.
  std::string upkeepFile;                // --upkeep FILE
  bool check = false;
  std::string findCallsign;
  bool find = false;
  wp::ExchangeRequest exchange;
  // Says that days holds an age still to be turned into a purge date. runRequest does that, since
  // only there is today's date known.
  bool daysGiven = false;
  long days = 0;
  // The options given, as typed, that only go with a pass (--fill,
  // --dry-run, an empty --purge-older-than): named when no pass is asked.
  std::vector<std::string> needPass;
  // Once set, readRequest stops and main returns the value before any platform is created, so
  // half-filled criteria are never run.
  std::optional<int> usageStatus;
};

// Signs, blanks and the empty text fail, which leaves daysOf nothing that std::stol could reject
// as not a number.
bool allDigits(const std::string& s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

void countPass(Request& r, const std::string& option) {
  ++r.passes;
  r.passOptions.push_back(option);
}

// A number of days for the date purge: 0 to 36524.
std::optional<long> daysOf(const std::string& text) {
  // The tests run in this order for a reason: digits only, then at most five of them, and only
  // then std::stol, which therefore can neither throw nor overflow. "00030" gives 30, "36525" is
  // over the limit, and "000030" is refused for its length alone.
  if (!allDigits(text) || text.size() > 5 || std::stol(text) > kMaxDays) return std::nullopt;
  return std::stol(text);
}

// Adds one text to the filter that --keep and --delete share. The mode is a single flag for all
// texts, so the two options cannot be mixed, and an error leaves the criteria as they were.
void takeFilter(Request& r, const wp::GivenOption& o) {
  wp::PassCriteria& c = r.pass.criteria;
  const bool keeps = o.name == "keep";
  // The first empty slot is also the number of texts taken so far; this holds because empty texts
  // are refused below, so the slots fill without gaps. For a sixth text the loop stops at 5
  // without reading past the last slot.
  int used = 0;
  while (used < 5 && !c.filterSelections[used].empty()) ++used;
  // Only the first text counts as a pass: --keep A --keep B is one criterion, while --keep A
  // --change-home OLD NEW makes two and is refused in readRequest.
  if (used == 0) countPass(r, "--" + o.name);
  // The flag means something only after a first text has set it, hence the test of used before the
  // comparison.
  if (used > 0 && c.filterKeeps != keeps) {
    r.usageStatus = wp::usageError(kProgram, "--keep and --delete do not go together");
  } else if (used == 5) {
    r.usageStatus = wp::usageError(kProgram, "at most five --" + o.name + " texts");
  } else if (o.args[0].empty()) {
    r.usageStatus = wp::usageError(kProgram, "an empty --" + o.name + " text");
  } else {
    c.filterOn = true;
    c.filterKeeps = keeps;
    c.filterSelections[used] = wp::upperCaseAscii(o.args[0]);
  }
}

// Records one option in the request. A wrong value only sets usageStatus and the branch runs on,
// so the criteria may briefly hold a bad value; readRequest looks at the status after each option
// and goes no further.
void takeOption(Request& r, const wp::GivenOption& o) {
  wp::PassCriteria& c = r.pass.criteria;
  // The exchange gets the first look at each option. The empty branch is needed to end the chain
  // for those it takes.
  if (wp::takeExchangeOption(r.exchange, o)) {
    // the exchange's, checked as a whole in readRequest
  } else if (o.name == "check") {
    r.check = true;
  } else if (o.name == "purge-before") {
    // Counted per use, so giving --purge-before twice is refused as two passes rather than letting
    // the later date win.
    countPass(r, "--purge-before");
    if (!wp::isYymmddDate(o.args[0]))
      r.usageStatus = wp::usageError(kProgram, "--purge-before takes a date YYMMDD, not " + o.args[0]);
    c.purgeByDate = true;
    c.purgeDate = o.args[0];
  } else if (o.name == "purge-older-than" && o.args[0].empty()) {
    // No age limit (a unit passes its setting, which may be unset).
    r.needPass.push_back("--purge-older-than \"\" (no age limit)");
  } else if (o.name == "purge-older-than") {
    countPass(r, "--purge-older-than");
    if (const std::optional<long> days = daysOf(o.args[0]))
      r.days = *days;
    else
      r.usageStatus = wp::usageError(kProgram, "--purge-older-than takes a number of days up to 36524, not " +
                                                   o.args[0]);
    r.daysGiven = true;
    c.purgeByDate = true;
  } else if (o.name == "upkeep") {
    // Counts as a pass whatever the file turns out to hold. With no age limit set, the request
    // therefore still runs, as a pass without criteria, and is not taken for a missing one.
    countPass(r, "--upkeep");
    r.upkeepFile = o.args[0];
    if (r.upkeepFile.empty()) r.usageStatus = wp::usageError(kProgram, "--upkeep takes a file, not an empty text");
  } else if (o.name == "keep" || o.name == "delete") {
    takeFilter(r, o);
  } else if (o.name == "change-home") {
    countPass(r, "--change-home");
    c.changeHome = true;
    c.oldHomeBoard = wp::upperCaseAscii(o.args[0]);
    // Trimmed before the test for emptiness, so a NEW made of blanks alone is refused too.
    c.newHomeAddress = std::string(wp::trimBlanks(wp::upperCaseAscii(o.args[1])));
    if (c.oldHomeBoard.empty() || c.newHomeAddress.empty())
      r.usageStatus = wp::usageError(kProgram, "--change-home takes two addresses that are not empty");
  } else if (o.name == "fill") {
    r.pass.fill = true;
    // Changes how a pass works but asks for none; remembered so that readRequest can name it when
    // it stands alone.
    r.needPass.push_back("--fill");
  } else if (o.name == "dry-run") {
    r.pass.dryRun = true;
    r.needPass.push_back("--dry-run");
  } else if (o.name == "find") {
    r.find = true;
    r.findCallsign = o.args[0];
    // Blanks alone count as empty, but the callsign itself is kept as typed.
    if (wp::trimBlanks(o.args[0]).empty())
      r.usageStatus = wp::usageError(kProgram, "--find takes a callsign, not an empty text");
  }
}

// Takes the options in the order given, then judges the combination, which no single option can
// do. The first error found decides the message and the status.
Request readRequest(const wp::CommandLine& line) {
  Request r;
  for (const wp::GivenOption& o : line.options) {
    takeOption(r, o);
    if (r.usageStatus) return r;
  }
  // Dry-run is not part of this flag; exchangeConflict receives it as an argument of its own.
  const bool passOrFind = r.passes > 0 || r.check || r.pass.fill || r.find;
  // The words after --merge-updates FILE are its further files.
  if (const auto wrong = wp::exchangeConflict(r.exchange, passOrFind, r.find, r.pass.dryRun, line.operands)) {
    r.usageStatus = wp::usageError(kProgram, *wrong);
    return r;
  }
  // Added only after the conflict check has accepted the operands, behind any files the options
  // put there.
  for (const std::string& file : line.operands) r.exchange.mergeFiles.push_back(file);
  // Sorts out the valid shapes first, so that the branches below see only what is left. --json is
  // an exchange option that --find may also use, so that pair needs its own exception, and only
  // when nothing of a pass is present. A plain --find falls through all the branches without an
  // error.
  if (r.exchange.runs > 0 || (r.find && r.exchange.json && !r.pass.dryRun && r.passes == 0 && !r.check &&
                                     !r.pass.fill)) {
    // an exchange run, or --find --json
  } else if (r.find && (r.passes > 0 || r.check || r.pass.fill || r.pass.dryRun)) {
    r.usageStatus = wp::usageError(kProgram, "--find goes with no other option");
  } else if (r.passes > 1) {
    std::string typed;
    for (const std::string& o : r.passOptions) typed += (typed.empty() ? "" : " and ") + o;
    r.usageStatus = wp::usageError(kProgram, "one pass at a time, not " + typed);
  } else if (r.passes == 0 && !r.check && !r.find) {
    // For --fill --dry-run the message begins "--fill, --dry-run go with a pass"; a single option
    // gets "goes".
    std::string typed;
    for (const std::string& o : r.needPass) typed += (typed.empty() ? "" : ", ") + o;
    r.usageStatus = wp::usageError(kProgram, typed + (r.needPass.size() > 1 ? " go" : " goes") +
                                                 " with a pass (--check or a criterion), and none is given");
  }
  return r;
}

// The upkeep's settings (upkeep_settings.h) into the pass: an age limit
// makes it the date purge. A file that is not there sets nothing; one that
// cannot be read or holds a wrong value is an error (status 1), named with
// its line.
int takeUpkeepSettings(Request& r) {
  // Without the file the request stays as it is, and --upkeep is then a check pass with no purge.
  const std::optional<std::string> text = wp::readHostFile(r.upkeepFile);
  if (!text) return wp::kExitOk;
  const wp::UpkeepSettings settings = wp::readUpkeepSettings(*text);
  std::string error = settings.error;
  // An error from reading the settings takes precedence over the range check, and an empty value
  // means no age limit. A value of 400 sets the same three fields as --purge-older-than 400 would.
  if (error.empty() && !settings.purgeOlderThanDays.empty()) {
    if (const std::optional<long> days = daysOf(settings.purgeOlderThanDays)) {
      r.days = *days;
      r.daysGiven = true;
      r.pass.criteria.purgeByDate = true;
    } else {
      error = "PURGE_OLDER_THAN_DAYS is a number of days up to 36524, not " + settings.purgeOlderThanDays;
    }
  }
  if (error.empty()) return wp::kExitOk;
  std::fprintf(stderr, "varnel: %s: %s\n", r.upkeepFile.c_str(), error.c_str());
  return wp::kExitError;
}

// Picks the one job to run: exchange, then find, then pass. Status values are handed back
// unchanged for main to return.
int runRequest(Request& r) {
  wp::Files files;
  wp::UnattendedPlatform pf(files, stdout, stderr, std::string(kProgram.name));
  if (r.exchange.runs > 0) return wp::runExchange(pf, r.exchange, r.pass.dryRun);
  if (r.find) return wp::findCommand(pf, r.findCallsign, r.exchange.json);

  // Asked for once, so that the count back and the check against today use the same day.
  const wp::Date today = pf.today();
  // An age of 0 gives today's own date and 30 the date thirty days earlier. This must come before
  // the check below, which reads purgeDate for both kinds of purge.
  if (r.daysGiven) r.pass.criteria.purgeDate = wp::yymmddDaysBefore(today, r.days);
  // As the date dialog refuses it: a purge date after today would take
  // every record. Counted back from today, that happens only when today
  // itself lies outside the years two digits can hold (1981 to 2080).
  if (r.pass.criteria.purgeByDate && !wp::isPurgeDateAllowed(r.pass.criteria.purgeDate, today)) {
    if (r.daysGiven)
      return wp::usageError(kProgram, (r.upkeepFile.empty() ? "--purge-older-than " : "PURGE_OLDER_THAN_DAYS=") +
                                          std::to_string(r.days) + ": today (" +
                                          wp::yymmddDaysBefore(today, 0) +
                                          ") lies outside the years 1981 to 2080 a board can hold");
    return wp::usageError(kProgram, "--purge-before " + r.pass.criteria.purgeDate +
                                        " is after today; the purge would take every record");
  }
  return wp::runPassRequest(pf, r.pass);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<wp::OptionSpec> options{{"check", 0},       {"purge-before", 1}, {"purge-older-than", 1},
                                      {"keep", 1},        {"delete", 1},       {"change-home", 2},
                                      {"upkeep", 1},      {"fill", 0},         {"dry-run", 0},
                                      {"find", 1}};
  // One table for both groups, so a single parse knows each option and how many arguments it
  // takes.
  for (const wp::OptionSpec& o : wp::exchangeOptions()) options.push_back(o);
  const wp::CommandLine line = wp::parseCommandLine(argc, argv, options, kProgram);
  // A status here means the parse has already settled the run.
  if (line.exitStatus) return *line.exitStatus;
  try {
    // Stays empty when no option was given, which further down selects the editor on the terminal.
    std::optional<Request> request;
    if (!line.options.empty()) {
      request = readRequest(line);
      if (request->usageStatus) return *request->usageStatus;
      // The settings are the caller's, read with the caller's rights (root's
      // may not be readable by the board's owner it becomes).
      if (!request->upkeepFile.empty()) {
        if (const int status = takeUpkeepSettings(*request)) return status;
      }
      // Like the settings above, handled before actAsBoardOwner. It also has to precede the test
      // of runs below, which ends an upkeep exchange with nothing to run as done, without touching
      // the board.
      if (const int status = wp::takeUpkeepDirectories(request->exchange)) return status;
      if (request->exchange.runs == 0 && (request->exchange.upkeepMerge || request->exchange.upkeepAnnounce))
        return wp::kExitOk;  // no inbox or outbox for the board: nothing to do
    }
    // Comes after the caller's settings and before either platform is created, so both the
    // unattended run and the editor work under the identity it sets.
    wp::actAsBoardOwner(".");
    if (request) return runRequest(*request);
    wp::Files files;
    wp::TerminalPlatform pf(files);
    return wp::runEditor(pf);
  } catch (const wp::ProgramEnd& end) {
    // Ending by exception lets deep code stop the program while the platform and files on the
    // stack are still destroyed in order.
    return end.status;
  } catch (const wp::DosError& e) {  // before the board was opened
    std::fprintf(stderr, "%s: %s\n", "varnel", e.what());
    return 1;
  }
}
