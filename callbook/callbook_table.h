#pragma once
// The callbook in memory: for each call sign only the four texts a lookup
// answers (first name, city, state, zip code), already cut and upper-cased
// (see en_dat_line.h). Built to hold the national licence data, about 1.5
// million entity lines, in a fraction of its size.
//
// Storage. Entries are packed back to back in large blocks: a flags byte,
// the licence's last action day, the call sign after its length, then the
// numbers of the first name, city, state and zip code, each text held once
// in a dictionary of its kind (text_dictionary.h), the numbers in as few
// bytes as they need: about 16 to 20 bytes for a typical entry. Each call
// sign's hash picks one of kShards open-addressing tables whose slots hold
// a 32-bit reference to the entry and 8 bits of the hash (5 bytes a slot,
// at most four in five full), sized from the count of licences in force
// when the loader knows it.
//
// Building (Builder). Entries are added in the order of their lines, each
// kept at once only when it wins over the call sign's entry so far: a
// licensee's over a contact's, then the one with the later last action day,
// then the later line. So memory grows with the call signs kept, never with
// the lines read: a winner takes its loser's room when it fits there, and
// the blocks are packed afresh once more than half of them is dead room.
// Splitting lines and packing entries (pack) may run on any number of
// threads; adding them (add) runs on one.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "callbook/en_dat_line.h"
#include "callbook/text_dictionary.h"

namespace wp {

struct CallbookEntry {
  std::string_view callsign, name, city, state, zip;
};

class CallbookTable {
 public:
  static constexpr std::size_t kShards = 32;
  class Builder;

  CallbookTable();
  CallbookTable(CallbookTable&&) noexcept;
  CallbookTable& operator=(CallbookTable&&) noexcept;
  ~CallbookTable();

  // The entry of a call sign, letter case ignored; nothing when unknown.
  std::optional<CallbookEntry> find(std::string_view callsign) const;
  // How many call signs the table holds.
  std::size_t size() const { return size_; }

 private:
  friend class Builder;
  // One shard's slots: the reference of each entry and 8 bits of its hash.
  struct Shard {
    std::vector<std::uint32_t> refs;
    std::vector<std::uint8_t> tags;
    std::size_t size() const { return refs.size(); }
  };
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
  enum Field { kName, kCity, kState, kZip, kFields };

  const char* entryAt(std::uint32_t ref) const;
  // The slot of `call` (upper case, hash h) in its shard, or of the empty
  // slot where it would go.
  std::size_t slotFor(const Shard& shard, std::uint64_t h, std::string_view call) const;

  std::vector<std::unique_ptr<char[]>> blocks_;
  std::array<Shard, kShards> shards_;
  std::array<TextDictionary, kFields> texts_;
  std::size_t size_ = 0;
};

class CallbookTable::Builder {
 public:
  Builder();
  ~Builder();
  Builder(const Builder&) = delete;
  Builder& operator=(const Builder&) = delete;

  // Appends the entry (of a licence whose last action was on `day`, 0 when
  // not known) to `packed`, upper-cased and hashed, ready for add(). Any
  // thread; touches nothing of the builder.
  static void pack(std::string& packed, const EnDatEntry& entry, std::uint16_t day);
  // Room for about `callSigns` call signs in all, made at once rather than
  // by growing (which would leave the outgrown slots behind in the heap).
  // Any number may be added still; call before the first add().
  void expect(std::size_t callSigns);
  // Adds every entry of a text made by pack(), in its order, after all
  // added before. Error 7 when the entries kept do not fit the table's
  // references (4 GiB).
  void add(std::string_view packed);
  // The table of the entries kept; the builder is empty afterwards.
  CallbookTable build();

 private:
  void insert(std::uint64_t hash, const char* packed);
  std::size_t encode(const char* packed, char* entry);
  std::uint32_t place(const char* entry, std::size_t size);
  void grow(Shard& shard);
  void compactIfMostlyDead();

  CallbookTable table_;
  std::array<std::size_t, kShards> counts_{};  // call signs of each shard
  char* block_ = nullptr;
  std::size_t used_ = 0;        // bytes used of the last block
  std::size_t liveBytes_ = 0;   // bytes of the entries kept
};

}  // namespace wp
