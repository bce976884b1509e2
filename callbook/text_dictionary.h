#pragma once
// Interned texts: each distinct text of a kind kept once, named by a small
// number, so that a table of a million entries that share a few thousand
// first names, cities, states and zip codes holds each of them once and
// each entry only the numbers (see CallbookTable).
//
// While building, add() gives the number of a text, adding it when new
// (numbers count from 0 in the order first added). freeze() then drops what
// only adding needs; text() reads a text by its number at any time. Texts
// are at most 255 bytes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wp {

class TextDictionary {
 public:
  // The number of `text`, added when new. Error 7 beyond 2^32 - 1 texts.
  std::uint32_t add(std::string_view text);
  // The text of a number add() gave.
  std::string_view text(std::uint32_t id) const {
    const std::uint32_t at = offsets_[id];
    return {bytes_.data() + at + 1, static_cast<unsigned char>(bytes_[at])};
  }
  std::size_t size() const { return offsets_.size(); }
  // No more adding; the room kept for it is given back.
  void freeze();

 private:
  void grow();

  std::string bytes_;                  // each text after its length byte
  std::vector<std::uint32_t> offsets_;  // of each number's text in bytes_
  std::vector<std::uint32_t> slots_;    // numbers + 1 by hash, 0 empty: adding only
};

}  // namespace wp
