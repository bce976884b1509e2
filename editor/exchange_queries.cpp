/*
 * Answers questions about the board's records from its files. listRecords goes through the files
 * present and reports the records selected, while answerQueries takes callsigns from a message and
 * has findOnBoard look up each in the one file its name leads to. Both hand their lines to
 * Platform::report and return a count.
 */
#include "editor/exchange_queries.h"

#include "common/record_lines.h"
#include "editor/record_json.h"
#include "editor/updates_announce.h"

namespace wp {

long long listRecords(Platform& pf, const ParmsConfig& parms, const RecordSelection& selection, bool json) {
  long long listed = 0;
  for (const std::string& path : presentExchangeFiles(pf.files(), parms)) {
    eachRecordLine(pf.files().readAll(path), [&](std::string_view, std::string_view line) {
      const WpRecord r = parseRecord(line, 0);
      if (!isSelected(r, selection)) return;
      pf.report(json ? recordJson(r) : listLine(r));
      ++listed;
    });
  }
  return listed;
}

std::optional<WpRecord> findOnBoard(Files& files, const ParmsConfig& parms, const std::string& callsign) {
  const std::optional<std::string> path = wpFileName(callsign, parms);
  if (!path || !files.exists(*path)) return std::nullopt;
  const std::string text = files.readAll(*path);
  const std::optional<std::size_t> at = findRecord(text, callsign);
  if (!at) return std::nullopt;
  return parseRecord(text, *at);
}

int answerQueries(Platform& pf, const ParmsConfig& parms, ByteSource& message) {
  BoundedLines lines(message);
  int answered = 0;
  for (InputLine line; lines.next(line);) {
    if (line.tooLong) continue;
    const std::optional<std::string> call = readQueryLine(line.text);
    if (!call) continue;
    // Tested when one more query turns up, not after the last answer: a message with exactly 100
    // queries gets no notice, and a 101st brings it.
    if (answered == kQueriesAnswered) {
      pf.report("More than " + std::to_string(kQueriesAnswered) + " queries: the rest were not answered");
      break;
    }
    const std::optional<WpRecord> r = findOnBoard(pf.files(), parms, *call);
    pf.report(r ? listLine(*r) : *call + " not on file");
    ++answered;
  }
  return answered;
}

}  // namespace wp
