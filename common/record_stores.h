#pragma once
// Many records stored into one White Pages file's text at once, for a run
// that changes a great many records of a file (the merge of a partner's
// update lines). The result is the text that storing the records one after
// the other with applyRecordLine (SaveKind::Store) gives, but the text is
// searched once and rebuilt once, instead of once for every record (but
// for a text with a line holding two keys, where that is what it does).
//
// The records stored hold no "~" in any field (formatRecordLine's lines
// then hold "C~" only at their start), as the merge rule's records do.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/wp_file_set.h"

namespace wp {

class RecordStores {
 public:
  explicit RecordStores(std::string text);

  // The record of a callsign as the text holds it after the stores so far
  // (findRecord and parseRecord on that text); nothing when there is none.
  std::optional<WpRecord> record(const std::string& callsign) const;
  // Stores a record (its line replaces the first line of its key, or is
  // appended).
  void store(const WpRecord& record);
  bool changed() const { return changed_ || !order_.empty(); }
  // The text after every store.
  std::string result() const;

 private:
  // The text as read; or, when a line of it holds two keys (the lines to
  // replace would overlap), the text after the stores, made one by one.
  std::string text_;
  bool oneByOne_ = false;
  bool changed_ = false;
  // The first position of "C~" + callsign + " " in the text, by callsign.
  std::unordered_map<std::string_view, std::size_t> found_;
  // The records stored, last version of each, and their first-store order.
  std::unordered_map<std::string, WpRecord> stored_;
  std::vector<std::string> order_;
};

}  // namespace wp
