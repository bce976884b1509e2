#pragma once
// The callbook in memory: for each call sign only the four texts a lookup
// answers (first name, city, state, zip code), already cut and upper-cased
// (see en_dat_line.h). Built to hold the national licence data, about 1.5
// million entity lines, in a fraction of its size and to build from it on
// many threads at once.
//
// Storage. Entries are packed back to back in large blocks (a flags byte,
// the licence's last action day, then five length-prefixed texts: about 40
// bytes for a typical entry). Each call sign's hash picks one of kShards
// open-addressing tables whose slots hold a 32-bit reference to the packed
// entry and 32 bits of the hash.
//
// Building (Builder). Workers pack entries into blocks of their own (one
// Packer each) and note references to them in runs, a run being a stretch of
// lines. Runs are then added in the order of the lines they hold, and each
// shard's table is built by one worker, taking the runs in order. Of the
// entries of one call sign the one kept is, in this order: a licensee's over
// a contact's, the one with the later last action day, the later line.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "callbook/en_dat_line.h"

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

  // Convenience for small tables (tests): every line of the text with a call
  // sign, as lines of one plain entity file.
  static CallbookTable fromLines(std::string_view lines);

 private:
  friend class Builder;
  struct Slot {
    std::uint32_t ref = kEmpty;
    std::uint32_t hash = 0;
  };
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;

  const char* entryAt(std::uint32_t ref) const;

  std::vector<std::unique_ptr<char[]>> blocks_;
  std::array<std::vector<Slot>, kShards> shards_;
  std::size_t size_ = 0;
};

class CallbookTable::Builder {
 public:
  struct Ref {
    std::uint32_t ref;  // block index << kBlockBits | offset
    std::uint32_t hash;
  };
  // References to the entries of a stretch of lines, in the order of the
  // lines, by shard.
  struct Run {
    std::array<std::vector<Ref>, kShards> refs;
    std::size_t entries = 0;
  };

  // Packs entries for one worker at a time; any number may work at once.
  class Packer {
   public:
    explicit Packer(Builder& builder) : builder_(builder) {}
    // Packs the entry (of a licence whose last action was on `day`, 0 when
    // not known) and notes it in `run`.
    void add(Run& run, const EnDatEntry& entry, std::uint16_t day);

   private:
    Builder& builder_;
    char* block_ = nullptr;
    std::uint32_t blockIndex_ = 0;
    std::size_t used_ = 0;
  };

  Builder();
  ~Builder();
  // Adds a run after all added before it.
  void add(Run&& run);
  // The table of the runs added, built by up to `threads` workers. Error 7
  // when the entries do not fit the table's references.
  CallbookTable build(unsigned threads = 1);

 private:
  void buildShard(CallbookTable& table, std::size_t shard);
  char* newBlock(std::uint32_t& index);

  std::mutex blocksLock_;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::vector<Run> runs_;
};

}  // namespace wp
