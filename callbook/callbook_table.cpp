#include "callbook/callbook_table.h"

#include <cstring>
#include <thread>

#include "common/byte_text.h"
#include "platform/dos_error.h"

namespace wp {

namespace {

constexpr std::size_t kBlockSize = std::size_t{1} << 18;
constexpr unsigned char kLicensee = 1;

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
  return {entry + 2, static_cast<unsigned char>(entry[1])};
}

}  // namespace

void CallbookTable::Run::add(const EnDatEntry& e) {
  const std::size_t need = 1 + 5 + e.callsign.size() + e.name.size() + e.city.size() +
                           e.state.size() + e.zip.size();
  if (blocks_.empty() || used_ + need > kBlockSize) {
    blocks_.emplace_back(new char[kBlockSize]);  // not zeroed: only what is written is touched
    used_ = 0;
  }
  const std::uint32_t local =
      static_cast<std::uint32_t>(((blocks_.size() - 1) << kBlockBits) | used_);
  char* p = blocks_.back().get() + used_;
  *p++ = static_cast<char>(e.licensee ? kLicensee : 0);
  const char* call = p + 1;
  for (std::string_view s : {e.callsign, e.name, e.city, e.state, e.zip}) {
    *p++ = static_cast<char>(s.size());
    for (char c : s) *p++ = upperAscii(c);
  }
  used_ += need;
  const std::uint64_t h = hashCallsign(std::string_view(call, e.callsign.size()));
  refs_[shardOf(h)].push_back({local, static_cast<std::uint32_t>(h)});
  ++entries_;
}

CallbookTable::CallbookTable() = default;
CallbookTable::CallbookTable(CallbookTable&&) noexcept = default;
CallbookTable& CallbookTable::operator=(CallbookTable&&) noexcept = default;
CallbookTable::~CallbookTable() = default;

void CallbookTable::add(Run&& run) { pending_.push_back(std::move(run)); }

const char* CallbookTable::entryAt(std::uint32_t ref) const {
  return blocks_[ref >> kBlockBits].get() + (ref & ((1u << kBlockBits) - 1));
}

void CallbookTable::build(unsigned threads) {
  // Every run's blocks join the table's; a run's local references become
  // table references by the number of blocks before it.
  std::vector<std::uint32_t> base;
  for (Run& run : pending_) {
    base.push_back(static_cast<std::uint32_t>(blocks_.size()));
    for (auto& b : run.blocks_) blocks_.push_back(std::move(b));
    run.blocks_.clear();
  }
  if (blocks_.size() >= (std::size_t{1} << (32 - kBlockBits)))
    throw DosError(err::kOutOfMemory, "callbook too large for its table");
  for (std::size_t r = 0; r < pending_.size(); ++r)
    for (auto& refs : pending_[r].refs_)
      for (Run::Ref& ref : refs) ref.local += base[r] << kBlockBits;

  if (threads < 1) threads = 1;
  if (threads > kShards) threads = kShards;
  if (threads == 1) {
    for (std::size_t s = 0; s < kShards; ++s) buildShard(s);
  } else {
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t)
      workers.emplace_back([this, t, threads] {
        for (std::size_t s = t; s < kShards; s += threads) buildShard(s);
      });
    for (auto& w : workers) w.join();
  }
  pending_.clear();
  size_ = 0;
  for (std::size_t s = 0; s < kShards; ++s)
    for (const Slot& slot : shards_[s]) size_ += slot.ref != kEmpty;
}

void CallbookTable::buildShard(std::size_t shard) {
  std::size_t count = 0;
  for (const Run& run : pending_) count += run.refs_[shard].size();
  std::vector<Slot>& slots = shards_[shard];
  slots.assign(count + count / 2 + 1, Slot{});
  const std::size_t n = slots.size();
  for (Run& run : pending_) {
    for (const Run::Ref& ref : run.refs_[shard]) {
      const char* entry = entryAt(ref.local);
      const std::string_view call = callsignAt(entry);
      std::size_t i = slotOf(ref.hash, n);
      for (;;) {
        Slot& slot = slots[i];
        if (slot.ref == kEmpty) {
          slot = {ref.local, ref.hash};
          break;
        }
        if (slot.hash == ref.hash) {
          const char* old = entryAt(slot.ref);
          if (callsignAt(old) == call) {
            if ((entry[0] & kLicensee) || !(old[0] & kLicensee)) slot.ref = ref.local;
            break;
          }
        }
        if (++i == n) i = 0;
      }
    }
    run.refs_[shard] = {};  // free as we go
  }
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
        ++p;  // flags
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

CallbookTable CallbookTable::fromLines(std::string_view lines) {
  Run run;
  EnDatEntry entry;
  while (!lines.empty()) {
    const std::size_t nl = lines.find('\n');
    const std::string_view line = lines.substr(0, nl);
    if (readEnDatLine(line, entry)) run.add(entry);
    lines.remove_prefix(nl == std::string_view::npos ? lines.size() : nl + 1);
  }
  CallbookTable table;
  table.add(std::move(run));
  table.build();
  return table;
}

}  // namespace wp
