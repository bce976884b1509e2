/*
 * Runs the exchange's unattended activities from the options of the command line.
 * takeExchangeOption gathers the options one by one in an ExchangeRequest, exchangeConflict judges
 * the whole of it, takeUpkeepDirectories turns an upkeep settings file into an inbox or outbox,
 * and runExchange carries out the activity that is left. The order counts: runExchange does not
 * look at the upkeep options, so they must be resolved before it. Merges and announcements write
 * through one BoardWriter, chosen by the dry run flag. A DosError ends the run in
 * underErrorHandler, except in the inbox, where one file's failure is kept from the others.
 */
#include "editor/exchange_command.h"

#include <cstdio>
#include <memory>

#include "common/days_before.h"
#include "common/dry_run_board_writer.h"
#include "editor/error_handler.h"
#include "editor/exchange_queries.h"
#include "editor/hier_lookup.h"
#include "editor/unattended_run.h"
#include "editor/update_merge.h"
#include "editor/updates_announce.h"
#include "editor/upkeep_settings.h"
#include "platform/files/byte_sources.h"
#include "platform/files/host_file.h"

namespace wp {

namespace {

constexpr const char* kMergedDir = "merged";
// The number at which runOutbox gives up: the plain name and "-2" to "-99" are tried, so a day has
// room for 99 files.
constexpr int kOutboxNames = 100;

std::string inDirectory(const std::string& dir, const std::string& name) {
  return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

std::unique_ptr<ByteSource> openInput(Files& files, const std::string& name) {
  if (name == "-") return std::make_unique<DescriptorSource>(0);
  return std::make_unique<FileSource>(files, name);
}

// Every input is opened before anything is merged: one that cannot be
// read ends the run with nothing written.
int runMerge(Platform& pf, BoardWriter& writer, const ParmsConfig& parms, const std::vector<std::string>& names,
             const HomeCompletion& completeHome) {
  std::vector<std::unique_ptr<ByteSource>> inputs;
  for (const std::string& name : names) inputs.push_back(openInput(pf.files(), name));
  UpdateMerge merge(writer, parms, pf.today(), pf, completeHome);
  for (std::size_t i = 0; i < names.size(); ++i) merge.mergeInput(*inputs[i], names[i]);
  merge.finish();
  pf.report(merge.summary());
  return 0;
}

// A name in DIR/merged/ that no file has: the inbox file's own, or that
// with ".2", ".3", ... after it.
std::string asideName(Files& files, const std::string& merged, const std::string& name) {
  std::string aside = inDirectory(merged, name);
  // The number is put after the inbox name, not after the last try: with a.txt and a.txt.2 taken,
  // the next is a.txt.3.
  for (int n = 2; files.exists(aside); ++n) aside = inDirectory(merged, name + "." + std::to_string(n));
  return aside;
}

int runInbox(Platform& pf, BoardWriter& writer, const ParmsConfig& parms, const std::string& dir,
             const HomeCompletion& completeHome) {
  Files& files = pf.files();
  const std::string merged = inDirectory(dir, kMergedDir);
  files.makeDirectory(merged);
  int status = 0;
  for (const std::string& name : files.fileNamesIn(dir)) {
    const std::string path = inDirectory(dir, name);
    // A file whose merge fails is left where it is, for the next run; the
    // others are merged. The run then ends with status 1.
    try {
      FileSource input(files, path);
      // A new UpdateMerge for each file keeps the counts apart, and a file that fails takes no
      // other file's merge down with it.
      UpdateMerge merge(writer, parms, pf.today(), pf, completeHome);
      merge.mergeInput(input, path);
      merge.finish();
      // The move waits for finish(), so a file is set aside only after its merge went through.
      // When the move itself fails the file stays as well, and the next run merges it again and
      // finds its records already known. The move does not go through the writer; exchangeConflict
      // refuses --dry-run with an inbox.
      files.moveFile(path, asideName(files, merged, name));
      pf.report(path + ": " + merge.summary());
    } catch (const DosError& e) {
      // Only a DosError is held here; running out of memory leaves the loop and ends the whole run
      // in underErrorHandler.
      pf.reportError(path + ": left in the inbox: error " + std::to_string(e.number()) + " (" +
                     e.what() + ")");
      status = 1;
    }
  }
  return status;
}

int runOutbox(Platform& pf, BoardWriter& writer, const ParmsConfig& parms, const std::string& dir) {
  const std::string day = yymmddDaysBefore(pf.today(), 0);
  std::string out = inDirectory(dir, "WP" + day + ".TXT");
  for (int n = 2; pf.files().exists(out); ++n) {
    // Thrown before announceUpdates is called, so the snapshot does not move on for records that
    // found no file.
    if (n == kOutboxNames) throw DosError(err::kFileAlreadyExists, "no free name in " + dir);
    out = inDirectory(dir, "WP" + day + "-" + std::to_string(n) + ".TXT");
  }
  const AnnounceTotals t = announceUpdates(writer, pf.files(), parms, pf.today(), {out, false, true});
  if (t.announced > 0) pf.report("Announced: " + std::to_string(t.announced) + " records to " + out);
  else pf.report(std::string("Announced: nothing") + (t.firstRun ? " (the first run takes the snapshot)" : ""));
  return 0;
}

int runUpdates(Platform& pf, BoardWriter& writer, const ParmsConfig& parms, const ExchangeRequest& r) {
  const AnnounceTotals t = announceUpdates(writer, pf.files(), parms, pf.today(), {*r.updatesTo, r.all, false});
  if (*r.updatesTo == "-") return 0;  // standard output holds the lines alone
  // With --all the records are announced even on a first run, so the note about the snapshot is
  // left out then.
  pf.report("Announced: " + std::to_string(t.announced) + " records" +
            (t.firstRun && !r.all ? " (the first run takes the snapshot)" : ""));
  return 0;
}

int runQueries(Platform& pf, const ParmsConfig& parms, const std::string& name) {
  const std::unique_ptr<ByteSource> input = openInput(pf.files(), name);
  answerQueries(pf, parms, *input);
  return 0;
}

}  // namespace

// The number is the count of arguments. The names are matched again as text in takeExchangeOption,
// so a new option needs an entry here and a branch there.
std::vector<OptionSpec> exchangeOptions() {
  return {{"merge-updates", 1}, {"updates", 1}, {"all", 0},           {"list", 0},
          {"call", 1},          {"at", 1},      {"area", 1},          {"zip", 1},
          {"json", 0},          {"answer-queries", 1}, {"merge-inbox", 1}, {"updates-outbox", 1},
          {"upkeep-merge", 1},  {"upkeep-announce", 1}};
}

bool takeExchangeOption(ExchangeRequest& r, const GivenOption& o) {
  const std::string& arg = o.args.empty() ? std::string() : o.args[0];
  if (o.name == "merge-updates") r.mergeFiles.push_back(arg);
  else if (o.name == "updates") r.updatesTo = arg;
  else if (o.name == "answer-queries") r.queriesFrom = arg;
  else if (o.name == "merge-inbox") r.inbox = arg;
  else if (o.name == "updates-outbox") r.outbox = arg;
  else if (o.name == "upkeep-merge") r.upkeepMerge = arg;
  else if (o.name == "upkeep-announce") r.upkeepAnnounce = arg;
  else if (o.name == "list") r.list = true;
  else if (o.name == "all") r.all = true;
  else if (o.name == "json") r.json = true;
  else if (o.name == "call") r.selection.callPattern = arg;
  else if (o.name == "at") r.selection.atBbs = arg;
  else if (o.name == "area") r.selection.area = arg;
  else if (o.name == "zip") r.selection.zipPattern = arg;
  else return false;
  if (o.name == "call" || o.name == "at" || o.name == "area" || o.name == "zip") r.selectionGiven = true;
  const bool run = o.name == "merge-updates" || o.name == "updates" || o.name == "answer-queries" ||
                   o.name == "merge-inbox" || o.name == "updates-outbox" || o.name == "list" ||
                   o.name == "upkeep-merge" || o.name == "upkeep-announce";
  // Counts options, not kinds of activity: --merge-updates given twice makes 2, which
  // exchangeConflict refuses. More files for one merge come as operands.
  if (run) ++r.runs;
  return true;
}

std::optional<std::string> exchangeConflict(const ExchangeRequest& r, bool passOrFind, bool find, bool dryRun,
                                            const std::vector<std::string>& operands) {
  if (r.runs > 1) return "one of --merge-updates, --updates, --list, --answer-queries, --merge-inbox, "
                         "--updates-outbox, --upkeep-merge, --upkeep-announce at a time";
  if (r.runs == 1 && passOrFind) return "the exchange's options go with no pass and no --find";
  if (!operands.empty() && r.mergeFiles.empty()) return "unexpected argument " + operands.front();
  if (r.all && !r.updatesTo) return "--all goes with --updates";
  if (r.selectionGiven && !r.list) return "--call, --at, --area and --zip go with --list";
  if (r.json && !r.list && !find) return "--json goes with --find or --list";
  // With no run of the exchange a dry run belongs to a pass and is let through here; the inbox,
  // outbox, upkeep, list and query runs refuse it.
  if (dryRun && r.runs == 1 && r.mergeFiles.empty() && !r.updatesTo)
    return "--dry-run goes with a pass, --merge-updates or --updates";
  return std::nullopt;
}

int takeUpkeepDirectories(ExchangeRequest& r) {
  if (!r.upkeepMerge && !r.upkeepAnnounce) return 0;
  const std::string file = r.upkeepMerge ? *r.upkeepMerge : *r.upkeepAnnounce;
  std::optional<std::string> text;
  try {
    text = readHostFile(file);
  } catch (const DosError& e) {
    std::fprintf(stderr, "varnel: %s: error %d (%s)\n", file.c_str(), e.number(), e.what());
    return 1;
  }
  const UpkeepSettings settings = readUpkeepSettings(text.value_or(""));
  if (!settings.error.empty()) {
    std::fprintf(stderr, "varnel: %s: %s\n", file.c_str(), settings.error.c_str());
    return 1;
  }
  const std::string& dir = r.upkeepMerge ? settings.wpInbox : settings.wpOutbox;
  // Zero runs tells the caller to stop; runExchange does not look at the count and would go on to
  // the list. Otherwise the request now looks as if --merge-inbox or --updates-outbox had been
  // given.
  if (dir.empty()) r.runs = 0;
  else if (r.upkeepMerge) r.inbox = dir;
  else r.outbox = dir;
  return 0;
}

int runExchange(Platform& pf, const ExchangeRequest& r, bool dryRun) {
  EditorState ed(pf);
  return underErrorHandler(ed, [&] {
    ed.parms = loadParms(ed.files());
    requireWpDirectory(ed);
    const std::unique_ptr<BoardWriter> owned = makeBoardWriter(ed.files(), dryRun);
    BoardWriter& writer = *owned;
    // A bare home BBS is completed from the board's lookup file, as the
    // check pass completes it; a board without one completes nothing (a
    // partner's line does not end the run there, it is refused).
    const HomeCompletion completeHome = [&ed, &writer](const std::string& bare) {
      std::string home = bare;
      if (ed.parms.hLookupFile.empty()) return home;
      lookupHierAddress(ed, writer, home);
      return home;
    };
    // The order of these tests settles nothing as long as exchangeConflict has let one activity
    // through. The list has no test of its own: it is what remains.
    if (!r.mergeFiles.empty()) return runMerge(pf, writer, ed.parms, r.mergeFiles, completeHome);
    if (r.updatesTo) return runUpdates(pf, writer, ed.parms, r);
    if (r.inbox) return runInbox(pf, writer, ed.parms, *r.inbox, completeHome);
    if (r.outbox) return runOutbox(pf, writer, ed.parms, *r.outbox);
    if (r.queriesFrom) return runQueries(pf, ed.parms, *r.queriesFrom);
    // A list that selects nothing ends with status 1, though no error is reported.
    return listRecords(pf, ed.parms, r.selection, r.json) > 0 ? 0 : 1;
  });
}

}  // namespace wp
