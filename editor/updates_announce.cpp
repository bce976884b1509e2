/*
 * Compares the board's record lines with the snapshot of the last run, writes the new or changed
 * ones as update lines and builds the next snapshot. announceUpdates reads the files under the
 * board lock and passes their lines to announceLine, which collects everything in one
 * Announcement. Output goes out before the snapshot is replaced, so a failed write leaves the old
 * snapshot and the same lines come up again next time.
 */
#include "editor/updates_announce.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <unordered_set>

#include "common/announced_snapshot.h"
#include "common/byte_text.h"
#include "common/record_lines.h"
#include "common/wp_update_line.h"
#include "platform/system/dos_error.h"

namespace wp {

namespace {

// What one run gathers: the lines to announce and the new snapshot.
struct Announcement {
  const AnnouncedSnapshot* old;  // nothing on a first run
  std::optional<AnnouncedSnapshot::FileEntries> oldOfFile;  // the file being read
  bool all;
  std::string boardSign;
  Date today;
  std::string lines;
  std::string snapshot;
  AnnounceTotals totals;
};

// One record line of a file: unchanged lines are remembered as they were,
// without being parsed.
void announceLine(Announcement& a, std::string_view call, std::string_view line) {
  const Fingerprint fp = fingerprintOf(line);
  // With `all` set even a known line goes on to be parsed and announced.
  if (!a.all && a.oldOfFile && a.oldOfFile->holds(call, fp)) {
    appendRecordEntry(a.snapshot, call, fp);
    ++a.totals.records;
    return;
  }
  const WpRecord record = parseRecord(line, 0);
  const std::optional<std::string> update = formatUpdateLine(record, a.boardSign);
  // The formatted line is read back by the reader's own rules. A record that fails stays out of
  // the snapshot as well, so it is tried again on the next run.
  if (!update || readUpdateLine(*update, a.today).kind != UpdateReading::Kind::Update) return;
  appendRecordEntry(a.snapshot, call, fp);
  ++a.totals.records;
  // A first run without `all` only records the baseline and announces nothing.
  if (!a.all && !a.old) return;
  a.lines += *update;
  a.lines += '\n';
  ++a.totals.announced;
}

void writeStream(std::FILE* stream, const std::string& lines) {
  // The flush brings out errors that buffering would hide until after the snapshot was replaced.
  if (std::fwrite(lines.data(), 1, lines.size(), stream) != lines.size() || std::fflush(stream) != 0) {
    const int e = errno;
    throw DosError(errorNumberFromErrno(e), std::string("standard output: ") + std::strerror(e));
  }
}

}  // namespace

std::vector<std::string> exchangeFiles(const ParmsConfig& parms) {
  std::vector<std::string> paths;
  for (const WpFileRef& ref : visitingOrder(parms)) paths.push_back(ref.path);
  // The digit files follow, with all groups of '0' before those of '1'.
  for (char last = '0'; last <= '9'; ++last)
    for (char group : groupsOf(parms)) paths.push_back(wpFilePath(parms, group, last));
  return paths;
}

std::vector<std::string> presentExchangeFiles(Files& files, const ParmsConfig& parms) {
  std::unordered_set<std::string> present;
  for (const std::string& name : files.fileNamesIn(parms.wpDir.empty() ? "." : parms.wpDir))
    present.insert(upperCaseAscii(name));
  std::vector<std::string> paths;
  // Cutting off wpDir leaves the bare name: with "WP\" the path "WP\0A.WP" is looked up as
  // "0A.WP", whatever its case on disk.
  for (std::string& path : exchangeFiles(parms))
    if (present.count(upperCaseAscii(std::string_view(path).substr(parms.wpDir.size())))) paths.push_back(std::move(path));
  return paths;
}

AnnounceTotals announceUpdates(BoardWriter& writer, Files& files, const ParmsConfig& parms, const Date& today,
                               const AnnounceTo& to) {
  const std::optional<Files::Lock> lock = writer.lockBoard(wpFilePath(parms, '0', 'A'));
  const std::vector<std::string> paths = presentExchangeFiles(files, parms);
  const std::optional<std::string> oldText = writer.read(kAnnouncedFileName);
  std::optional<AnnouncedSnapshot> old;
  if (oldText) old.emplace(*oldText);
  Announcement a{old ? &*old : nullptr, std::nullopt, to.all, parms.boardSign, today, {}, {}, {}};
  a.totals.firstRun = !old;
  if (oldText) a.snapshot.reserve(oldText->size() + oldText->size() / 8);
  for (const std::string& path : paths) {
    const std::optional<std::string> text = writer.read(path);
    // A file gone since the listing gets no entry in the new snapshot.
    if (!text) continue;
    appendFileEntry(a.snapshot, path);
    a.oldOfFile.reset();
    if (old) a.oldOfFile.emplace(old->file(path));
    eachRecordLine(*text, [&](std::string_view call, std::string_view line) { announceLine(a, call, line); });
  }
  if (to.out == "-") writeStream(to.stream, a.lines);
  else if (!a.lines.empty() || !to.skipEmpty) files.replace(to.out, a.lines);
  // On a first run oldText is empty of any value and so unequal even to an empty snapshot, which
  // is therefore written; later an unchanged snapshot is not rewritten.
  if (a.snapshot != oldText) writer.replaceFile(kAnnouncedFileName, a.snapshot);
  return a.totals;
}

}  // namespace wp
