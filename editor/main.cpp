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
#include "platform/files/board_owner.h"
#include "platform/command_line.h"
#include "platform/system/dos_error.h"
#include "platform/files/files.h"
#include "platform/terminal_platform.h"
#include "platform/unattended_platform.h"

#ifndef VARNEL_VERSION
#define VARNEL_VERSION "0"
#endif

namespace {

constexpr const char* kUsage =
    "Usage: varnel [-C DIR] [--check | --purge-before YYMMDD | --purge-older-than DAYS |"
    " --keep TEXT... | --delete TEXT... | --change-home OLD NEW] [--fill] [--dry-run] |"
    " [-C DIR] --find CALLSIGN [--json] | [-C DIR] --merge-updates FILE... [--dry-run] |"
    " [-C DIR] --updates FILE [--all] [--dry-run] | [-C DIR] --list [--call P] [--at BBS] [--area A] [--zip P]"
    " [--json] | [-C DIR] --answer-queries FILE | [-C DIR] --merge-inbox DIR | [-C DIR] --updates-outbox DIR\n"
    "The White Pages editor. Without an option it runs on the terminal.\n"
    "A maintenance pass without a terminal (nothing is asked; each record rejected,\n"
    "repaired, changed or filled is one line on standard output, then the summary):\n"
    "      --check                 the check pass (every pass checks; alone, nothing else)\n"
    "      --purge-before YYMMDD   the date purge: records last on before the date\n"
    "      --purge-older-than DAYS the date purge with the date DAYS days before today\n"
    "                              (an empty DAYS: no purge)\n"
    "      --keep TEXT             keep only records holding a TEXT (up to 5 times)\n"
    "      --delete TEXT           take out records holding a TEXT (up to 5 times)\n"
    "      --change-home OLD NEW   home BBS OLD becomes the address NEW\n"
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
    "  -C, --board DIR             change to the board's directory (where PARMS.ZQ is) first\n"
    "      --help                  this text\n"
    "      --version               the version\n"
    "Exit status: 0 done (--find, --list: found), 1 an error was reported (--find,\n"
    "--list: not found), 2 a usage error.\n";

const wp::ProgramInfo kProgram{"varnel", VARNEL_VERSION, kUsage, /*takesOperands=*/true};

constexpr long kMaxDays = 36524;

// What the options ask for; a usage error gives its status.
struct Request {
  wp::PassRequest pass;
  int passes = 0;  // criteria given (one at most)
  bool check = false;
  std::string findCallsign;
  bool find = false;
  wp::ExchangeRequest exchange;
  bool daysGiven = false;
  long days = 0;
  std::optional<int> usageStatus;
};

bool allDigits(const std::string& s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

void takeFilter(Request& r, const wp::GivenOption& o) {
  wp::PassCriteria& c = r.pass.criteria;
  const bool keeps = o.name == "keep";
  int used = 0;
  while (used < 5 && !c.filterSelections[used].empty()) ++used;
  if (used == 0) ++r.passes;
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

void takeOption(Request& r, const wp::GivenOption& o) {
  wp::PassCriteria& c = r.pass.criteria;
  if (wp::takeExchangeOption(r.exchange, o)) {
    // the exchange's, checked as a whole in readRequest
  } else if (o.name == "check") {
    r.check = true;
  } else if (o.name == "purge-before") {
    ++r.passes;
    if (!wp::isYymmddDate(o.args[0]))
      r.usageStatus = wp::usageError(kProgram, "--purge-before takes a date YYMMDD, not " + o.args[0]);
    c.purgeByDate = true;
    c.purgeDate = o.args[0];
  } else if (o.name == "purge-older-than" && o.args[0].empty()) {
    // No age limit (a unit passes its setting, which may be unset).
  } else if (o.name == "purge-older-than") {
    ++r.passes;
    if (!allDigits(o.args[0]) || o.args[0].size() > 5 || std::stol(o.args[0]) > kMaxDays)
      r.usageStatus = wp::usageError(kProgram, "--purge-older-than takes a number of days up to 36524, not " +
                                                   o.args[0]);
    else
      r.days = std::stol(o.args[0]);
    r.daysGiven = true;
    c.purgeByDate = true;
  } else if (o.name == "keep" || o.name == "delete") {
    takeFilter(r, o);
  } else if (o.name == "change-home") {
    ++r.passes;
    c.changeHome = true;
    c.oldHomeBoard = wp::upperCaseAscii(o.args[0]);
    c.newHomeAddress = std::string(wp::trimBlanks(wp::upperCaseAscii(o.args[1])));
    if (c.oldHomeBoard.empty() || c.newHomeAddress.empty())
      r.usageStatus = wp::usageError(kProgram, "--change-home takes two addresses that are not empty");
  } else if (o.name == "fill") {
    r.pass.fill = true;
  } else if (o.name == "dry-run") {
    r.pass.dryRun = true;
  } else if (o.name == "find") {
    r.find = true;
    r.findCallsign = o.args[0];
  }
}

Request readRequest(const wp::CommandLine& line) {
  Request r;
  for (const wp::GivenOption& o : line.options) {
    takeOption(r, o);
    if (r.usageStatus) return r;
  }
  const bool passOrFind = r.passes > 0 || r.check || r.pass.fill || r.find;
  // The words after --merge-updates FILE are its further files.
  if (const auto wrong = wp::exchangeConflict(r.exchange, passOrFind, r.find, r.pass.dryRun, line.operands)) {
    r.usageStatus = wp::usageError(kProgram, *wrong);
    return r;
  }
  for (const std::string& file : line.operands) r.exchange.mergeFiles.push_back(file);
  if (r.exchange.runs > 0 || (r.find && r.exchange.json && !r.pass.dryRun && r.passes == 0 && !r.check &&
                                     !r.pass.fill)) {
    // an exchange run, or --find --json
  } else if (r.find && (r.passes > 0 || r.check || r.pass.fill || r.pass.dryRun)) {
    r.usageStatus = wp::usageError(kProgram, "--find goes with no other option");
  } else if (r.passes > 1) {
    r.usageStatus = wp::usageError(kProgram, "one pass at a time: --purge-before, "
                                             "--purge-older-than, --keep/--delete or --change-home");
  } else if (r.passes == 0 && !r.check && !r.find) {
    r.usageStatus = wp::usageError(kProgram, "--fill and --dry-run go with a pass");
  }
  return r;
}

int runRequest(Request& r) {
  wp::Files files;
  wp::UnattendedPlatform pf(files, stdout, stderr, std::string(kProgram.name));
  if (r.exchange.runs > 0) return wp::runExchange(pf, r.exchange, r.pass.dryRun);
  if (r.find) return wp::findCommand(pf, r.findCallsign, r.exchange.json);
  if (r.daysGiven) r.pass.criteria.purgeDate = wp::yymmddDaysBefore(pf.today(), r.days);
  // As the date dialog refuses it: a purge date after today would take
  // every record.
  if (r.pass.criteria.purgeByDate && !wp::isPurgeDateAllowed(r.pass.criteria.purgeDate, pf.today()))
    return wp::usageError(kProgram, "--purge-before " + r.pass.criteria.purgeDate +
                                        " is after today; the purge would take every record");
  return wp::runPassRequest(pf, r.pass);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<wp::OptionSpec> options{{"check", 0}, {"purge-before", 1}, {"purge-older-than", 1}, {"keep", 1},
                                      {"delete", 1},  {"change-home", 2},  {"fill", 0},             {"dry-run", 0},
                                      {"find", 1}};
  for (const wp::OptionSpec& o : wp::exchangeOptions()) options.push_back(o);
  const wp::CommandLine line = wp::parseCommandLine(argc, argv, options, kProgram);
  if (line.exitStatus) return *line.exitStatus;
  try {
    std::optional<Request> request;
    if (!line.options.empty()) {
      request = readRequest(line);
      if (request->usageStatus) return *request->usageStatus;
    }
    wp::actAsBoardOwner(".");
    if (request) return runRequest(*request);
    wp::Files files;
    wp::TerminalPlatform pf(files);
    return wp::runEditor(pf);
  } catch (const wp::ProgramEnd& end) {
    return end.status;
  } catch (const wp::DosError& e) {  // before the board was opened
    std::fprintf(stderr, "%s: %s\n", "varnel", e.what());
    return 1;
  }
}
