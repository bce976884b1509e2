#include "callbook/callbook_table.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/byte_text.h"
#include "platform/system/dos_error.h"

namespace wp {

namespace {

constexpr unsigned kBlockBits = 18;  // 256 KiB blocks
constexpr std::size_t kBlockSize = std::size_t{1} << kBlockBits;
constexpr std::size_t kMaxBlocks = std::size_t{1} << (32 - kBlockBits);
constexpr unsigned char kLicensee = 1;
constexpr std::size_t kEntryHead = 3;  // flags, last action day (2 bytes)

// FNV-1a over the (upper-case) call sign, then a finaliser so that the top
// bits (the shard) and the low bits (the slot) are both well mixed.
std::uint64_t hashCallsign(std::string_view call) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (char c : call) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ull;
  }
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return h;
}

std::size_t shardOf(std::uint64_t h) { return static_cast<std::size_t>(h >> 59); }
static_assert(CallbookTable::kShards == 32, "shardOf takes the top five bits");

std::size_t slotOf(std::uint32_t hash32, std::size_t slots) {
  return static_cast<std::size_t>((static_cast<std::uint64_t>(hash32) * slots) >> 32);
}

std::string_view textAt(const char*& p) {
  const std::size_t n = static_cast<unsigned char>(*p++);
  std::string_view s(p, n);
  p += n;
  return s;
}

std::string_view callsignAt(const char* entry) {
  return {entry + kEntryHead + 1, static_cast<unsigned char>(entry[kEntryHead])};
}

// The bytes of the entry at `entry`: its head and five texts.
std::size_t entrySize(const char* entry) {
  const char* p = entry + kEntryHead;
  for (int k = 0; k < 5; ++k) p += 1 + static_cast<unsigned char>(*p);
  return static_cast<std::size_t>(p - entry);
}

bool licenseeAt(const char* entry) { return entry[0] & kLicensee; }

std::uint16_t dayAt(const char* entry) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(entry[1]) |
                                    static_cast<unsigned char>(entry[2]) << 8);
}

}  // namespace

CallbookTable::CallbookTable() = default;
CallbookTable::CallbookTable(CallbookTable&&) noexcept = default;
CallbookTable& CallbookTable::operator=(CallbookTable&&) noexcept = default;
CallbookTable::~CallbookTable() = default;

const char* CallbookTable::entryAt(std::uint32_t ref) const {
  return blocks_[ref >> kBlockBits].get() + (ref & ((1u << kBlockBits) - 1));
}

CallbookTable::Builder::Builder() = default;
CallbookTable::Builder::~Builder() = default;

void CallbookTable::Builder::pack(std::string& packed, const EnDatEntry& e, std::uint16_t day) {
  const std::size_t at = packed.size();
  packed.resize(at + 8);  // the hash, once the call sign is upper-cased
  packed += static_cast<char>(e.licensee ? kLicensee : 0);
  packed += static_cast<char>(day & 0xFF);
  packed += static_cast<char>(day >> 8);
  const std::size_t call = packed.size() + 1;
  for (std::string_view s : {e.callsign, e.name, e.city, e.state, e.zip}) {
    packed += static_cast<char>(s.size());
    for (char c : s) packed += upperAscii(c);
  }
  const std::uint64_t h = hashCallsign(std::string_view(packed.data() + call, e.callsign.size()));
  std::memcpy(packed.data() + at, &h, 8);
}

void CallbookTable::Builder::expect(std::size_t callSigns) {
  // Each shard gets its share and room for four standard deviations more,
  // at most four in five slots full.
  const double share = static_cast<double>(callSigns) / kShards;
  const auto each = static_cast<std::size_t>((share + 4 * std::sqrt(share) + 16) * 5 / 4);
  if (table_.size_ != 0) return;
  for (std::vector<Slot>& slots : table_.shards_)
    if (slots.size() < each) std::vector<Slot>(each).swap(slots);
}

void CallbookTable::Builder::add(std::string_view packed) {
  while (packed.size() > 8) {
    std::uint64_t h;
    std::memcpy(&h, packed.data(), 8);
    const char* entry = packed.data() + 8;
    const std::size_t size = entrySize(entry);
    insert(h, entry, size);
    packed.remove_prefix(8 + size);
  }
}

// Room for an entry at the end of the last block (or a new one).
std::uint32_t CallbookTable::Builder::place(const char* entry, std::size_t size) {
  if (!block_ || used_ + size > kBlockSize) {
    if (table_.blocks_.size() >= kMaxBlocks)
      throw DosError(err::kOutOfMemory, "callbook too large for its table");
    table_.blocks_.emplace_back(new char[kBlockSize]);  // not zeroed: only what is written is touched
    block_ = table_.blocks_.back().get();
    used_ = 0;
  }
  const auto ref = static_cast<std::uint32_t>((table_.blocks_.size() - 1) << kBlockBits | used_);
  std::memcpy(block_ + used_, entry, size);
  used_ += size;
  return ref;
}

// Slots at most four in five full; grown by half, which keeps them more
// than half full on average.
void CallbookTable::Builder::grow(std::vector<Slot>& slots) {
  std::vector<Slot> old(std::max<std::size_t>(16, slots.size() + slots.size() / 2));
  old.swap(slots);
  for (const Slot& s : old) {
    if (s.ref == kEmpty) continue;
    std::size_t i = slotOf(s.hash, slots.size());
    while (slots[i].ref != kEmpty)
      if (++i == slots.size()) i = 0;
    slots[i] = s;
  }
}

void CallbookTable::Builder::insert(std::uint64_t h, const char* entry, std::size_t size) {
  std::vector<Slot>& slots = table_.shards_[shardOf(h)];
  std::size_t& count = counts_[shardOf(h)];
  if ((count + 1) * 5 > slots.size() * 4) grow(slots);
  const auto hash32 = static_cast<std::uint32_t>(h);
  const std::string_view call = callsignAt(entry);
  for (std::size_t i = slotOf(hash32, slots.size());; i = i + 1 == slots.size() ? 0 : i + 1) {
    Slot& slot = slots[i];
    if (slot.ref == kEmpty) {
      slot = {place(entry, size), hash32};
      liveBytes_ += size;
      ++table_.size_;
      ++count;
      compactIfMostlyDead();
      return;
    }
    if (slot.hash != hash32) continue;
    char* old = const_cast<char*>(table_.entryAt(slot.ref));
    if (callsignAt(old) != call) continue;
    const bool lic = licenseeAt(entry), oldLic = licenseeAt(old);
    if (lic < oldLic || (lic == oldLic && dayAt(entry) < dayAt(old))) return;  // the old one stays
    const std::size_t oldSize = entrySize(old);
    liveBytes_ += size;
    liveBytes_ -= oldSize;
    if (size <= oldSize)
      std::memcpy(old, entry, size);  // in the loser's room
    else
      slot.ref = place(entry, size);
    compactIfMostlyDead();
    return;
  }
}

// Packs the entries kept into new blocks once the blocks hold more than
// twice their bytes (losers that a winner did not fit over), so the
// blocks stay within about twice the entries kept.
void CallbookTable::Builder::compactIfMostlyDead() {
  const std::size_t held = table_.blocks_.size() * kBlockSize;
  if (held <= 2 * liveBytes_ + 4 * kBlockSize) return;
  std::vector<std::unique_ptr<char[]>> old;
  old.swap(table_.blocks_);
  block_ = nullptr;
  used_ = 0;
  for (std::vector<Slot>& slots : table_.shards_)
    for (Slot& slot : slots) {
      if (slot.ref == kEmpty) continue;
      const char* entry = old[slot.ref >> kBlockBits].get() + (slot.ref & (kBlockSize - 1));
      slot.ref = place(entry, entrySize(entry));
    }
}

CallbookTable CallbookTable::Builder::build() {
  CallbookTable table = std::move(table_);
  table_ = CallbookTable();
  counts_ = {};
  block_ = nullptr;
  used_ = 0;
  liveBytes_ = 0;
  return table;
}

std::optional<CallbookEntry> CallbookTable::find(std::string_view callsign) const {
  if (callsign.empty() || callsign.size() > kMaxCallsignLength) return std::nullopt;
  char upper[kMaxCallsignLength];
  for (std::size_t i = 0; i < callsign.size(); ++i) upper[i] = upperAscii(callsign[i]);
  const std::string_view call(upper, callsign.size());
  const std::uint64_t h = hashCallsign(call);
  const std::vector<Slot>& slots = shards_[shardOf(h)];
  if (slots.empty()) return std::nullopt;
  const auto hash32 = static_cast<std::uint32_t>(h);
  for (std::size_t i = slotOf(hash32, slots.size());;) {
    const Slot& slot = slots[i];
    if (slot.ref == kEmpty) return std::nullopt;
    if (slot.hash == hash32) {
      const char* p = entryAt(slot.ref);
      if (callsignAt(p) == call) {
        p += kEntryHead;
        CallbookEntry e;
        e.callsign = textAt(p);
        e.name = textAt(p);
        e.city = textAt(p);
        e.state = textAt(p);
        e.zip = textAt(p);
        return e;
      }
    }
    if (++i == slots.size()) i = 0;
  }
}

}  // namespace wp
