#include "common/wp_merge.h"

#include "common/wp_date.h"

namespace wp {

namespace {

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

bool hasDigit(const std::string& s) { return s.find_first_of("0123456789") != std::string::npos; }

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
  v.kind = r == *onBoard ? MergeVerdict::Kind::Known : MergeVerdict::Kind::Change;
  v.record = std::move(r);
  return v;
}

std::optional<std::string> recordRejection(const WpRecord& r) {
  for (const std::string* field : {&r.homeBoard, &r.lastOn, &r.expires, &r.name, &r.zip, &r.location})
    if (field->find('~') != std::string::npos) return "bad formatting";
  if (!hasDigit(r.callsign)) return "bad callsign";
  if (!hasDigit(r.homeBoard)) return "bad QTH data";
  if (r.homeBoard.find('.') == std::string::npos) return "no hierarchical address";
  return std::nullopt;
}

}  // namespace wp
