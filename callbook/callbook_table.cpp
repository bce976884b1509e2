#include "callbook/callbook_table.h"

#include <cstring>
#include <exception>
#include <thread>

#include "common/byte_text.h"
#include "platform/dos_error.h"
#include "platform/text_lines.h"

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

char* CallbookTable::Builder::newBlock(std::uint32_t& index) {
  std::lock_guard<std::mutex> hold(blocksLock_);
  if (blocks_.size() >= kMaxBlocks) throw DosError(err::kOutOfMemory, "callbook too large for its table");
  blocks_.emplace_back(new char[kBlockSize]);  // not zeroed: only what is written is touched
  index = static_cast<std::uint32_t>(blocks_.size() - 1);
  return blocks_.back().get();
}

void CallbookTable::Builder::Packer::add(Run& run, const EnDatEntry& e, std::uint16_t day) {
  const std::size_t need = kEntryHead + 5 + e.callsign.size() + e.name.size() + e.city.size() +
                           e.state.size() + e.zip.size();
  if (!block_ || used_ + need > kBlockSize) {
    block_ = builder_.newBlock(blockIndex_);
    used_ = 0;
  }
  const std::uint32_t ref = static_cast<std::uint32_t>(blockIndex_ << kBlockBits | used_);
  char* p = block_ + used_;
  *p++ = static_cast<char>(e.licensee ? kLicensee : 0);
  *p++ = static_cast<char>(day & 0xFF);
  *p++ = static_cast<char>(day >> 8);
  const char* call = p + 1;
  for (std::string_view s : {e.callsign, e.name, e.city, e.state, e.zip}) {
    *p++ = static_cast<char>(s.size());
    for (char c : s) *p++ = upperAscii(c);
  }
  used_ += need;
  const std::uint64_t h = hashCallsign(std::string_view(call, e.callsign.size()));
  run.refs[shardOf(h)].push_back({ref, static_cast<std::uint32_t>(h)});
  ++run.entries;
}

void CallbookTable::Builder::add(Run&& run) { runs_.push_back(std::move(run)); }

CallbookTable CallbookTable::Builder::build(unsigned threads) {
  CallbookTable table;
  table.blocks_ = std::move(blocks_);
  blocks_.clear();
  if (threads < 1) threads = 1;
  if (threads > kShards) threads = kShards;
  if (threads == 1) {
    for (std::size_t s = 0; s < kShards; ++s) buildShard(table, s);
  } else {
    // A failure on a worker (out of memory, on a reload beside the table
    // that still answers) reaches the caller as it would on one thread.
    std::vector<std::exception_ptr> failures(threads);
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t)
      workers.emplace_back([this, &table, &failures, t, threads] {
        try {
          for (std::size_t s = t; s < kShards; s += threads) buildShard(table, s);
        } catch (...) {
          failures[t] = std::current_exception();
        }
      });
    for (auto& w : workers) w.join();
    for (const std::exception_ptr& f : failures)
      if (f) std::rethrow_exception(f);
  }
  runs_.clear();
  table.size_ = 0;
  for (std::size_t s = 0; s < kShards; ++s)
    for (const Slot& slot : table.shards_[s]) table.size_ += slot.ref != kEmpty;
  return table;
}

void CallbookTable::Builder::buildShard(CallbookTable& table, std::size_t shard) {
  std::size_t count = 0;
  for (const Run& run : runs_) count += run.refs[shard].size();
  std::vector<Slot>& slots = table.shards_[shard];
  slots.assign(count + count / 2 + 1, Slot{});
  const std::size_t n = slots.size();
  for (Run& run : runs_) {
    for (const Ref& ref : run.refs[shard]) {
      const char* entry = table.entryAt(ref.ref);
      const std::string_view call = callsignAt(entry);
      std::size_t i = slotOf(ref.hash, n);
      for (;;) {
        Slot& slot = slots[i];
        if (slot.ref == kEmpty) {
          slot = {ref.ref, ref.hash};
          break;
        }
        if (slot.hash == ref.hash) {
          const char* old = table.entryAt(slot.ref);
          if (callsignAt(old) == call) {
            const bool lic = licenseeAt(entry), oldLic = licenseeAt(old);
            if (lic > oldLic || (lic == oldLic && dayAt(entry) >= dayAt(old))) slot.ref = ref.ref;
            break;
          }
        }
        if (++i == n) i = 0;
      }
    }
    run.refs[shard] = {};  // free as we go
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

CallbookTable CallbookTable::fromLines(std::string_view lines) {
  Builder builder;
  Builder::Packer packer(builder);
  Builder::Run run;
  EnDatEntry entry;
  while (!lines.empty()) {
    const std::string_view line = nextLfLine(lines);
    if (readEnDatLine(line, entry)) packer.add(run, entry, 0);
  }
  builder.add(std::move(run));
  return builder.build();
}

}  // namespace wp
