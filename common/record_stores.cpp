#include "common/record_stores.h"

#include <algorithm>

namespace wp {

RecordStores::RecordStores(std::string text) : text_(std::move(text)) {
  const std::string_view t = text_;
  // Every "C~" starts a key up to its first blank; overlapping ones too,
  // as a search would find them. The first of each callsign is the one a
  // search finds. A line holding two keys makes the text one that only
  // stores one after the other describe.
  std::size_t lastLine = std::string_view::npos;
  for (std::size_t at = t.find("C~"); at != std::string_view::npos; at = t.find("C~", at + 1)) {
    const std::size_t lineStart = at == 0 ? 0 : t.rfind('\n', at - 1) + 1;
    if (lineStart == lastLine) oneByOne_ = true;
    lastLine = lineStart;
    const std::size_t end = t.find_first_of(" \n", at + 2);
    if (end == std::string_view::npos || t[end] != ' ') continue;
    found_.emplace(t.substr(at + 2, end - at - 2), at);
  }
  if (oneByOne_) found_.clear();
}

std::optional<WpRecord> RecordStores::record(const std::string& callsign) const {
  if (oneByOne_) {
    const std::optional<std::size_t> at = findRecord(text_, callsign);
    return at ? std::optional<WpRecord>(parseRecord(text_, *at)) : std::nullopt;
  }
  if (const auto s = stored_.find(callsign); s != stored_.end()) return s->second;
  if (const auto f = found_.find(callsign); f != found_.end()) return parseRecord(text_, f->second);
  return std::nullopt;
}

void RecordStores::store(const WpRecord& record) {
  if (oneByOne_) {
    text_ = applyRecordLine(text_, formatRecordLine(record), SaveKind::Store);
    changed_ = true;
    return;
  }
  const auto [at, added] = stored_.insert_or_assign(record.callsign, record);
  if (added) order_.push_back(record.callsign);
}

std::string RecordStores::result() const {
  if (oneByOne_ || order_.empty()) return text_;
  const std::string_view t = text_;
  struct Span {
    std::size_t from, to;
    const WpRecord* record;
  };
  std::vector<Span> spans;
  std::vector<const WpRecord*> appended;
  for (const std::string& call : order_) {
    const WpRecord& r = stored_.at(call);
    const auto f = found_.find(call);
    if (f == found_.end()) {
      appended.push_back(&r);
      continue;
    }
    const std::size_t lf = t.find('\n', f->second);
    spans.push_back({f->second, lf == std::string_view::npos ? t.size() : lf + 1, &r});
  }
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.from < b.from; });
  std::string out;
  out.reserve(t.size() + 128 * appended.size());
  std::size_t at = 0;
  for (const Span& s : spans) {
    out.append(t, at, s.from - at);
    out += formatRecordLine(*s.record);
    at = s.to;
  }
  out.append(t, at);
  // No key of a new callsign is anywhere in the text: each is appended,
  // after a line end for a last line that had none (applyRecordLine's rule).
  if (!appended.empty() && !out.empty() && out.back() != '\n') out += out.back() == '\r' ? "\n" : "\r\n";
  for (const WpRecord* r : appended) out += formatRecordLine(*r);
  return out;
}

}  // namespace wp
