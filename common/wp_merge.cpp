/*
 * Decides what one update line makes of a stored record, working on a copy and touching no file.
 * Blanks are filled first, then a later U line overwrites, and comparing the copy with the
 * original gives the verdict.
 */
#include "common/wp_merge.h"

#include "common/wp_date.h"

namespace wp {

namespace {

// `date` has to be readable, as its order is dereferenced unchecked; readUpdateLine refuses other
// dates. An equal date is not later.
bool isLater(const std::string& date, const std::string& lastOn) {
  const std::optional<std::int32_t> seen = wpDateOrder(lastOn);
  return !seen || *wpDateOrder(date) > *seen;
}

void fillBlank(std::string& value, const std::string& known) {
  if (value.empty()) value = known;
}

void replaceKnown(std::string& value, const std::string& known) {
  if (!known.empty()) value = known;
}

}  // namespace

MergeVerdict mergeUpdate(const std::optional<WpRecord>& onBoard, const UpdateLine& line) {
  MergeVerdict v;
  if (!onBoard) {
    v.kind = MergeVerdict::Kind::Add;
    v.record.callsign = line.callsign;
    v.record.homeBoard = line.homeBoard;
    v.record.lastOn = line.date;
    v.record.name = line.name;
    v.record.zip = line.zip;
    v.record.location = line.location;
    return v;
  }
  WpRecord r = *onBoard;
  fillBlank(r.homeBoard, line.homeBoard);
  fillBlank(r.name, line.name);
  fillBlank(r.zip, line.zip);
  fillBlank(r.location, line.location);
  if (isLater(line.date, onBoard->lastOn)) {
    r.lastOn = line.date;
    if (line.kind == 'U') {
      replaceKnown(r.homeBoard, line.homeBoard);
      replaceKnown(r.name, line.name);
      replaceKnown(r.zip, line.zip);
      replaceKnown(r.location, line.location);
    }
  }
  // Comparing whole records also catches a change in last-on alone.
  v.kind = r == *onBoard ? MergeVerdict::Kind::Known : MergeVerdict::Kind::Change;
  v.record = std::move(r);
  return v;
}

}  // namespace wp
