// The lines the White Pages exchange reads from outside: update lines of a
// partner's message and query lines, read as a stream with a bound.
//
// Input: a message body, split into lines by the bounded reader (small
// pieces, a small bound), each line read as an update line and as a query
// line, and every update merged onto the record the lines before built.
//
// Invariants beyond "no crash":
//  - no line handed out is longer than the bound; a longer one is marked;
//  - an update line read holds only values within the network's bounds,
//    with no "~" and no control character, and a date that is not after
//    today;
//  - the record a merge gives, announced again, reads back as a line with
//    the same values;
//  - merging the same line again changes nothing;
//  - a query gives a callsign of the network's form.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "common/wp_merge.h"
#include "common/wp_query.h"
#include "common/wp_update_line.h"
#include "fuzz/fuzz_check.h"
#include "platform/text/bounded_lines.h"

using wp::fuzz::require;

namespace {

constexpr std::size_t kBound = 200;
const wp::Date kToday{2026, 12, 31};

class BytesSource : public wp::ByteSource {
 public:
  BytesSource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::size_t readSome(char* buf, std::size_t n) override {
    const std::size_t k = std::min({n, std::size_t{13}, size_ - at_});
    std::memcpy(buf, data_ + at_, k);
    at_ += k;
    return k;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

bool plain(const std::string& value, bool blanks) {
  for (char c : value)
    if (c == '~' || static_cast<unsigned char>(c) < 32 || c == 127 || (!blanks && c == ' ')) return false;
  return true;
}

void checkUpdate(const wp::UpdateLine& u) {
  require(wp::isNetworkCallsign(u.callsign), "an update's callsign is a network callsign", u.callsign);
  require(u.homeBoard.size() <= wp::kUpdateHomeBoardMax && u.zip.size() <= wp::kUpdateZipMax &&
              u.name.size() <= wp::kUpdateNameMax && u.location.size() <= wp::kUpdateLocationMax,
          "an update's values are within the bounds");
  require(plain(u.homeBoard, false) && plain(u.zip, false) && plain(u.name, false) && plain(u.location, true),
          "an update's values hold no ~ and no control character");
  require(std::string_view("UGI").find(u.kind) != std::string_view::npos, "an update's kind is U, G or I");
}

void checkMerge(std::optional<wp::WpRecord>& record, const wp::UpdateLine& u) {
  const wp::MergeVerdict v = wp::mergeUpdate(record, u);
  if (v.kind != wp::MergeVerdict::Kind::Known) record = v.record;
  require(wp::mergeUpdate(record, u).kind == wp::MergeVerdict::Kind::Known, "a line merged again changes nothing");
  const std::optional<std::string> announced = wp::formatUpdateLine(*record, "N0HUB");
  require(announced.has_value(), "a merged record has what an announcement needs");
  const wp::UpdateReading back = wp::readUpdateLine(*announced, kToday);
  require(back.kind == wp::UpdateReading::Kind::Update, "an announced record reads back", *announced);
  require(back.line.homeBoard == record->homeBoard && back.line.name == record->name &&
              back.line.zip == record->zip && back.line.location == record->location && back.line.date == record->lastOn,
          "an announced record reads back with its values", *announced);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  BytesSource source(data, size);
  wp::BoundedLines lines(source, kBound);
  std::optional<wp::WpRecord> record;
  for (wp::InputLine line; lines.next(line);) {
    require(line.text.size() <= kBound, "no line handed out is longer than the bound");
    if (line.tooLong) continue;
    const wp::UpdateReading r = wp::readUpdateLine(line.text, kToday);
    if (r.kind == wp::UpdateReading::Kind::Update) {
      checkUpdate(r.line);
      if (record && record->callsign != r.line.callsign) record.reset();
      checkMerge(record, r.line);
    }
    if (const std::optional<std::string> call = wp::readQueryLine(line.text))
      require(wp::isNetworkCallsign(*call), "a query's callsign is a network callsign", *call);
  }
  return 0;
}
