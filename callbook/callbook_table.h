#pragma once
// The callbook in memory: for each call sign only the four texts a lookup
// answers (first name, city, state, zip code), already cut and upper-cased
// (see en_dat_line.h). Built to hold the national licence file, about 1.5
// million lines, in a fraction of its size and to build from it on many
// threads at once.
//
// Storage. Entries are packed back to back in large blocks (a flags byte,
// then five length-prefixed texts, about 40 bytes for a typical entry).
// Each call sign's hash picks one of kShards open-addressing tables whose
// slots hold a 32-bit reference to the packed entry and 32 bits of the hash.
//
// Building. Lines are read in runs (a stretch of one file, read by one
// worker); each run packs its entries and sorts references to them by
// shard. Runs are then added in the order of the lines they hold, and each
// shard's table is built by one worker, taking the runs in order: a later
// line of a call sign replaces an earlier one, except that a contact line
// never replaces the licensee's own line.

#include <array>
#include <cstdint>
#include <memory>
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

  // The entries of a stretch of lines, in the order of the lines.
  class Run {
   public:
    void add(const EnDatEntry& entry);
    std::size_t entries() const { return entries_; }

   private:
    friend class CallbookTable;
    struct Ref {
      std::uint32_t local;  // block index << kBlockBits | offset
      std::uint32_t hash;
    };
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t used_ = 0;  // bytes used in the last block
    std::array<std::vector<Ref>, kShards> refs_;
    std::size_t entries_ = 0;
  };

  CallbookTable();
  CallbookTable(CallbookTable&&) noexcept;
  CallbookTable& operator=(CallbookTable&&) noexcept;
  ~CallbookTable();

  // Adds runs, in the order of their lines; then build() (with up to
  // `threads` workers) makes them searchable. add() after build() needs
  // another build().
  void add(Run&& run);
  void build(unsigned threads = 1);

  // The entry of a call sign, letter case ignored; nothing when unknown.
  std::optional<CallbookEntry> find(std::string_view callsign) const;
  // How many call signs the table holds (after build()).
  std::size_t size() const { return size_; }

  // Convenience for small tables (tests): one line at a time, built at once.
  static CallbookTable fromLines(std::string_view lines);

 private:
  static constexpr unsigned kBlockBits = 18;  // 256 KiB blocks
  struct Slot {
    std::uint32_t ref = kEmpty;
    std::uint32_t hash = 0;
  };
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;

  const char* entryAt(std::uint32_t ref) const;
  void buildShard(std::size_t shard);

  std::vector<std::unique_ptr<char[]>> blocks_;
  std::vector<Run> pending_;
  std::array<std::vector<Slot>, kShards> shards_;
  std::size_t size_ = 0;
};

}  // namespace wp
