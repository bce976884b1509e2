#include "callbook/callbook_table.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/byte_text.h"
#include "platform/process/freed_memory.h"
#include "platform/system/dos_error.h"

namespace wp {

namespace {

// 1 MiB blocks: in callbookd each is a mapping of its own (freed_memory.h),
// so a table dropped after a reload goes back to the system block by block
// as it is freed, never holding the heap (and an answer waiting on it)
// while its pages are given back.
constexpr unsigned kBlockBits = 20;
constexpr std::size_t kBlockSize = std::size_t{1} << kBlockBits;
static_assert(kBlockSize >= kLargeBlock);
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

std::size_t slotOf(std::uint64_t h, std::size_t slots) {
  return static_cast<std::size_t>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(h)) * slots) >> 32);
}

std::uint8_t tagOf(std::uint64_t h) { return static_cast<std::uint8_t>(h >> 32); }

// The texts of a packed entry (Builder::pack): each after its length byte.
std::string_view packedText(const char*& p) {
  const std::size_t n = static_cast<unsigned char>(*p++);
  std::string_view s(p, n);
  p += n;
  return s;
}

// The size of a packed entry: its head and five texts.
std::size_t packedSize(const char* packed) {
  const char* p = packed + kEntryHead;
  for (int k = 0; k < 5; ++k) p += 1 + static_cast<unsigned char>(*p);
  return static_cast<std::size_t>(p - packed);
}

// Numbers in as few bytes as they need: seven bits a byte, the high bit
// set on every byte but the last.
char* putNumber(char* p, std::uint32_t n) {
  for (; n >= 0x80; n >>= 7) *p++ = static_cast<char>(n | 0x80);
  *p++ = static_cast<char>(n);
  return p;
}

std::uint32_t takeNumber(const char*& p) {
  std::uint32_t n = 0;
  for (unsigned shift = 0;; shift += 7) {
    const auto b = static_cast<unsigned char>(*p++);
    n |= static_cast<std::uint32_t>(b & 0x7F) << shift;
    if (!(b & 0x80)) return n;
  }
}

// A stored entry: the head, the call sign after its length, four numbers.
std::string_view callsignAt(const char* entry) {
  return {entry + kEntryHead + 1, static_cast<unsigned char>(entry[kEntryHead])};
}

const char* numbersAt(const char* entry) {
  return entry + kEntryHead + 1 + static_cast<unsigned char>(entry[kEntryHead]);
}

std::size_t entrySize(const char* entry) {
  const char* p = numbersAt(entry);
  for (int k = 0; k < 4; ++k) takeNumber(p);
  return static_cast<std::size_t>(p - entry);
}

// The longest entry: head, call sign and four numbers of five bytes.
constexpr std::size_t kMaxEntry = kEntryHead + 1 + 255 + 4 * 5;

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

std::size_t CallbookTable::slotFor(const Shard& shard, std::uint64_t h, std::string_view call) const {
  const std::uint8_t tag = tagOf(h);
  for (std::size_t i = slotOf(h, shard.size());; i = i + 1 == shard.size() ? 0 : i + 1) {
    if (shard.refs[i] == kEmpty) return i;
    if (shard.tags[i] == tag && callsignAt(entryAt(shard.refs[i])) == call) return i;
  }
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
  for (Shard& shard : table_.shards_)
    if (shard.size() < each) {
      std::vector<std::uint32_t>(each, kEmpty).swap(shard.refs);
      std::vector<std::uint8_t>(each, 0).swap(shard.tags);
    }
}

void CallbookTable::Builder::add(std::string_view packed) {
  while (packed.size() > 8) {
    std::uint64_t h;
    std::memcpy(&h, packed.data(), 8);
    const char* entry = packed.data() + 8;
    insert(h, entry);
    packed.remove_prefix(8 + packedSize(entry));
  }
}

// The stored form of a packed entry, its texts numbered; returns its size.
std::size_t CallbookTable::Builder::encode(const char* packed, char* entry) {
  std::memcpy(entry, packed, kEntryHead);
  const char* p = packed + kEntryHead;
  const std::string_view call = packedText(p);
  entry[kEntryHead] = static_cast<char>(call.size());
  std::memcpy(entry + kEntryHead + 1, call.data(), call.size());
  char* out = entry + kEntryHead + 1 + call.size();
  for (TextDictionary& texts : table_.texts_) out = putNumber(out, texts.add(packedText(p)));
  return static_cast<std::size_t>(out - entry);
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
void CallbookTable::Builder::grow(Shard& shard) {
  Shard old;
  const std::size_t size = std::max<std::size_t>(16, shard.size() + shard.size() / 2);
  old.refs.assign(size, kEmpty);
  old.tags.assign(size, 0);
  std::swap(old, shard);
  for (std::size_t k = 0; k < old.size(); ++k) {
    if (old.refs[k] == kEmpty) continue;
    const std::uint64_t h = hashCallsign(callsignAt(table_.entryAt(old.refs[k])));
    std::size_t i = slotOf(h, shard.size());
    while (shard.refs[i] != kEmpty)
      if (++i == shard.size()) i = 0;
    shard.refs[i] = old.refs[k];
    shard.tags[i] = old.tags[k];
  }
}

void CallbookTable::Builder::insert(std::uint64_t h, const char* packed) {
  Shard& shard = table_.shards_[shardOf(h)];
  std::size_t& count = counts_[shardOf(h)];
  if ((count + 1) * 5 > shard.size() * 4) grow(shard);
  const std::string_view call(packed + kEntryHead + 1, static_cast<unsigned char>(packed[kEntryHead]));
  const std::size_t i = table_.slotFor(shard, h, call);
  char entry[kMaxEntry];
  if (shard.refs[i] == kEmpty) {
    const std::size_t size = encode(packed, entry);
    shard.refs[i] = place(entry, size);
    shard.tags[i] = tagOf(h);
    liveBytes_ += size;
    ++table_.size_;
    ++count;
    compactIfMostlyDead();
    return;
  }
  char* old = const_cast<char*>(table_.entryAt(shard.refs[i]));
  const bool lic = licenseeAt(packed), oldLic = licenseeAt(old);
  if (lic < oldLic || (lic == oldLic && dayAt(packed) < dayAt(old))) return;  // the old one stays
  const std::size_t size = encode(packed, entry), oldSize = entrySize(old);
  liveBytes_ += size;
  liveBytes_ -= oldSize;
  if (size <= oldSize)
    std::memcpy(old, entry, size);  // in the loser's room
  else
    shard.refs[i] = place(entry, size);
  compactIfMostlyDead();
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
  for (Shard& shard : table_.shards_)
    for (std::uint32_t& ref : shard.refs) {
      if (ref == kEmpty) continue;
      const char* entry = old[ref >> kBlockBits].get() + (ref & (kBlockSize - 1));
      ref = place(entry, entrySize(entry));
    }
}

CallbookTable CallbookTable::Builder::build() {
  for (TextDictionary& texts : table_.texts_) texts.freeze();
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
  const Shard& shard = shards_[shardOf(h)];
  if (shard.size() == 0) return std::nullopt;
  const std::uint32_t ref = shard.refs[slotFor(shard, h, call)];
  if (ref == kEmpty) return std::nullopt;
  const char* entry = entryAt(ref);
  const char* p = numbersAt(entry);
  CallbookEntry e;
  e.callsign = callsignAt(entry);
  e.name = texts_[kName].text(takeNumber(p));
  e.city = texts_[kCity].text(takeNumber(p));
  e.state = texts_[kState].text(takeNumber(p));
  e.zip = texts_[kZip].text(takeNumber(p));
  return e;
}

}  // namespace wp
