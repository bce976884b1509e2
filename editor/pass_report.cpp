/*
 * Turns the verdicts of a maintenance pass into report lines and running counts. A call for a
 * verdict or a file raises the matching counter and sends its wording through line(), which gives
 * every action its common form; a record that passes and a file that is read are only counted.
 * summary() prints the counters as they stand, so it belongs after the last of the other calls.
 */
#include "editor/pass_report.h"

#include "editor/pass_lines.h"

namespace wp {

namespace {

// Keeps a blank field visible in a reason: an empty date reads "last on (none)" instead of leaving
// a gap.
std::string orNone(std::string_view text) { return text.empty() ? "(none)" : std::string(text); }

// Why the filter took the record: the selection it holds, or (a keep
// filter) that it holds none of them.
std::string filterReason(const Verdict& v, const PassCriteria& c) {
  // filterStop counts the selections from 1, so a stop of 3 names filterSelections[2]. Without a
  // stop, the text lists the selections that were looked for.
  if (v.filterStop) return "holds " + c.filterSelections[*v.filterStop - 1];
  std::string all;
  for (const std::string& sel : c.filterSelections) {
    if (sel.empty()) continue;
    all += all.empty() ? "" : " or ";
    all += sel;
  }
  return all.empty() ? "a keep filter without a selection" : "holds none of " + all;
}

std::string rejectReason(const Verdict& v, const PassCriteria& c) {
  switch (v.reason) {
    case RejectReason::BadFormatting: return "bad formatting";
    case RejectReason::Old: return "last on " + orNone(v.record.lastOn) + ", before " + c.purgeDate;
    case RejectReason::Filter: return filterReason(v, c);
    case RejectReason::BadCallsign: return "bad callsign";
    case RejectReason::HomeWithoutDigit:
      return v.record.homeBoard.empty() ? "no home BBS" : "bad home BBS " + v.record.homeBoard;
    case RejectReason::NoHierAddress: return "home BBS " + v.record.homeBoard + " not in the lookup file";
  }
  return {};
}

// The fields the fill changed, with their new values.
std::string filledFields(const WpRecord& before, const WpRecord& after) {
  std::string out;
  // Adds a field only when its value differs, so `out` stays empty after a fill that changed
  // nothing; a changed name and zip give "name ANN, zip 12345 from the callbook".
  const auto add = [&](const char* name, const std::string& was, const std::string& is) {
    if (was == is) return;
    out += out.empty() ? "" : ", ";
    out += std::string(name) + " " + orNone(is);
  };
  add("name", before.name, after.name);
  add("zip", before.zip, after.zip);
  add("location", before.location, after.location);
  return out.empty() ? "the callbook had nothing to fill" : out + " from the callbook";
}

}  // namespace

void PassReport::line(std::string_view action, std::string_view subject, const std::string& reason,
                      std::string_view recordLine) {
  std::string text = std::string(action) + " " + (subject.empty() ? "(none)" : std::string(subject)) + ": " + reason;
  // The record's own CR or LF would break the one-line form, so the end is trimmed first. A line
  // of blanks alone trims to nothing and gets no brackets.
  while (!recordLine.empty() && (recordLine.back() == ' ' || recordLine.back() == '\r' || recordLine.back() == '\n'))
    recordLine.remove_suffix(1);
  if (!recordLine.empty()) text += " [" + std::string(recordLine) + "]";
  pf_.report(text);
}

void PassReport::decided(const Verdict& v, const LineFacts& facts, const PassCriteria& criteria) {
  switch (v.fate) {
    case Fate::Rejected: {
      const bool purge = v.reason == RejectReason::Old, filter = v.reason == RejectReason::Filter;
      ++(purge ? purged_ : filter ? filtered_ : rejected_);
      line(purge ? "purged" : filter ? "filtered" : "rejected", v.callsign, rejectReason(v, criteria), facts.line);
      break;
    }
    case Fate::HomeChanged:
      ++changed_;
      // The old address comes from the record as read and the new one from the verdict, so
      // facts.record must be set for this fate.
      line("changed", v.callsign,
           "home BBS " + facts.record->record.homeBoard + " changed to " + v.record.homeBoard);
      break;
    case Fate::Ok:
      ++passed_;
      break;
    // The remaining fates are neither reported nor counted.
    default:
      break;
  }
}

void PassReport::repaired(const Verdict& v) {
  ++repaired_;
  // The bare form is what stands before the first dot: N0HUB.#NOCAL.CA.USA.NA gives N0HUB.
  // repairedHome must be set and hold a dot, or resize() would be asked for npos characters and
  // throw.
  std::string bare = *v.repairedHome;
  bare.resize(bare.find('.'));
  line("repaired", v.callsign, "home BBS " + bare + " completed to " + *v.repairedHome);
}

void PassReport::filled(const Verdict& v, const ReadRecord& asRead) {
  ++filled_;
  line("filled", v.callsign, filledFields(asRead.record, v.record));
}

void PassReport::shortFileEntry(std::string_view path, std::string_view entry) {
  ++rejected_;
  // An entry may have no callsign word; the empty subject then becomes "(none)" in line().
  const std::optional<std::string> callsign = lineCallsign(entry);
  line("rejected", callsign.value_or(""), "its file " + std::string(path) + " is shorter than 20 bytes", entry);
}

void PassReport::shortFileDeleted(std::string_view path) {
  ++filesDeleted_;
  line("deleted", path, "shorter than 20 bytes");
}

void PassReport::fileBusy(std::string_view path) {
  ++filesLeft_;
  line("left", path, "another writer kept changing it; left for the next pass");
}

void PassReport::summary() {
  const auto n = [](long count, const char* word) { return std::to_string(count) + " " + word; };
  std::string text = "summary: records: " + n(rejected_, "rejected") + ", " + n(purged_, "purged") + ", " +
                     n(filtered_, "filtered") + ", " + n(repaired_, "repaired") + ", " + n(changed_, "changed") +
                     ", " + n(filled_, "filled") + ", " + n(passed_, "passed") + "; files: " + n(filesRead_, "read") +
                     ", " + n(filesDeleted_, "deleted") + ", " + n(filesLeft_, "left busy");
  pf_.report(text + summaryTail_);
}

}  // namespace wp
