/*
 * Stores texts back to back behind their length bytes and finds them again through an
 * open-addressing hash table that holds numbers, not texts. Adding fills both, growing rebuilds
 * only the table, and freezing drops it, after which nothing may be added. A view of a stored text
 * lasts only until the next add or freeze, as the bytes may move.
 */
#include "callbook/text_dictionary.h"

#include "platform/system/dos_error.h"

namespace wp {

namespace {

std::uint32_t hashText(std::string_view text) {
  std::uint32_t h = 2166136261u;
  for (const char c : text) {
    h ^= static_cast<unsigned char>(c);
    h *= 16777619u;
  }
  return h ^ (h >> 15);
}

}  // namespace

std::uint32_t TextDictionary::add(std::string_view text) {
  if (text.size() > 255) text = text.substr(0, 255);
  // With 64 slots and 48 texts held, 49 * 4 = 196 exceeds 192 and the slots double first. An empty
  // slot thus remains to end every probe, and the first add gets its table here.
  if ((offsets_.size() + 1) * 4 > slots_.size() * 3) grow();
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hashText(text) & mask;; i = (i + 1) & mask) {
    if (slots_[i] == 0) {
      if (offsets_.size() >= 0xFFFFFFFFu || bytes_.size() > 0xFFFFFF00u)
        throw DosError(err::kOutOfMemory, "callbook texts too many for their table");
      const auto id = static_cast<std::uint32_t>(offsets_.size());
      offsets_.push_back(static_cast<std::uint32_t>(bytes_.size()));
      bytes_ += static_cast<char>(text.size());
      bytes_ += text;
      slots_[i] = id + 1;
      return id;
    }
    if (this->text(slots_[i] - 1) == text) return slots_[i] - 1;
  }
}

// Twice the slots, at most three in four full.
void TextDictionary::grow() {
  std::vector<std::uint32_t> slots(slots_.empty() ? 64 : slots_.size() * 2, 0);
  const std::size_t mask = slots.size() - 1;
  for (std::uint32_t id = 0; id < offsets_.size(); ++id) {
    // The stored texts are distinct, so a free slot is all that is sought, with no comparing.
    std::size_t i = hashText(text(id)) & mask;
    while (slots[i] != 0) i = (i + 1) & mask;
    slots[i] = id + 1;
  }
  slots_.swap(slots);
}

void TextDictionary::freeze() {
  std::vector<std::uint32_t>().swap(slots_);
  bytes_.shrink_to_fit();
  offsets_.shrink_to_fit();
}

}  // namespace wp
