#include "common/announced_snapshot.h"

#include <bit>
#include <cstring>

namespace wp {

namespace {

constexpr std::size_t kFingerprintDigits = 16;

// A hash of a line, eight bytes at a time: the same on every machine and
// in every version, so a snapshot stays valid across updates of the
// program; quick, as every record of the set is hashed on every run.
std::uint64_t mixed(std::uint64_t h) {
  h ^= h >> 32;
  h *= 0xd6e8feb86659fd93ull;
  h ^= h >> 32;
  return h;
}

std::string_view withoutLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  return line;
}

void appendEntry(std::string& out, char kind, std::string_view callsign, const Fingerprint& fp) {
  out += kind;
  out += ' ';
  out += callsign;
  out += ' ';
  out += fp.text();
  out += "\r\n";
}

// The next line of the text ("\r\n" ends every line written; another end
// is taken too), `rest` moved past it.
std::string_view nextLine(std::string_view& rest) {
  const std::size_t lf = rest.find('\n');
  const std::string_view line = withoutLineEnd(rest.substr(0, lf));
  rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
  return line;
}

// "CALL FP" of an entry line after its kind and blank. The digits are not
// looked at: they are only ever compared with a fingerprint's, which a
// damaged entry then does not equal.
bool splitEntry(std::string_view entry, std::string_view& callsign, std::string_view& fp) {
  if (entry.size() < kFingerprintDigits + 2) return false;
  fp = entry.substr(entry.size() - kFingerprintDigits);
  callsign = entry.substr(0, entry.size() - kFingerprintDigits - 1);
  return entry[callsign.size()] == ' ';
}

}  // namespace

std::uint64_t lineFingerprint(std::string_view recordLine) {
  const std::string_view line = withoutLineEnd(recordLine);
  std::uint64_t h = 0x9e3779b97f4a7c15ull ^ line.size();
  std::size_t at = 0;
  for (; at + 8 <= line.size(); at += 8) {
    // Eight bytes as a little-endian number, whatever the machine's order.
    std::uint64_t word;
    std::memcpy(&word, line.data() + at, 8);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    h = mixed(h ^ word) + 0x9e3779b97f4a7c15ull;
  }
  std::uint64_t tail = 0;
  for (std::size_t i = line.size(); i > at; --i) tail = tail << 8 | static_cast<unsigned char>(line[i - 1]);
  return mixed(mixed(h ^ tail) + line.size());
}

void appendFileEntry(std::string& out, std::string_view path) {
  out += "F ";
  out += path;
  out += "\r\n";
}
Fingerprint fingerprintOf(std::string_view recordLine) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::uint64_t n = lineFingerprint(recordLine);
  Fingerprint fp;
  for (int i = kFingerprintDigits - 1; i >= 0; --i, n >>= 4) fp.hex[i] = kHex[n & 15];
  return fp;
}

void appendRecordEntry(std::string& out, std::string_view callsign, const Fingerprint& fp) {
  appendEntry(out, 'R', callsign, fp);
}
void appendMergedEntry(std::string& out, std::string_view callsign, const Fingerprint& fp) {
  appendEntry(out, 'M', callsign, fp);
}

AnnouncedSnapshot::AnnouncedSnapshot(std::string text) : text_(std::move(text)) {
  std::string_view rest = text_;
  std::string_view* group = nullptr;  // the "R" lines of the file being read
  while (!rest.empty()) {
    const std::string_view line = nextLine(rest);
    std::string_view callsign;
    std::string_view fp;
    if (line.starts_with("F ")) {
      group = &files_[line.substr(2)];
      *group = std::string_view(rest.data(), 0);
    } else if (line.starts_with("R ") && group) {
      // Read when the file's records are (FileEntries).
      *group = std::string_view(group->data(), static_cast<std::size_t>(rest.data() - group->data()));
    } else if (line.starts_with("M ") && splitEntry(line.substr(2), callsign, fp)) {
      merged_.insert_or_assign(callsign, fp);
    }
  }
}

AnnouncedSnapshot::FileEntries AnnouncedSnapshot::file(std::string_view path) const {
  const auto at = files_.find(path);
  return FileEntries(*this, at == files_.end() ? std::string_view() : at->second);
}

std::optional<std::string_view> AnnouncedSnapshot::FileEntries::recorded(std::string_view callsign) {
  if (!snapshot_.merged_.empty()) {
    if (const auto m = snapshot_.merged_.find(callsign); m != snapshot_.merged_.end()) return m->second;
  }
  // In order: the entry is the next one. A record the snapshot does not
  // hold (one that was not announced) leaves the next entry for the record
  // after it, so the order is still tried once the rest is indexed: the
  // callsign asked for is always the first of its entries from the point
  // of indexing on, as every entry passed since belonged to another.
  std::string_view rest = lines_;
  std::string_view call;
  std::string_view fp;
  if (!rest.empty() && splitEntry(nextLine(rest).substr(2), call, fp) && call == callsign) {
    lines_ = rest;
    return fp;
  }
  if (!indexed_) {
    // Out of order (lines sorted, added, removed): every entry of the file
    // from here by its callsign.
    indexed_ = true;
    byCallsign_.reserve(lines_.size() / (kFingerprintDigits + 8));
    for (std::string_view r = lines_; !r.empty();)
      if (splitEntry(nextLine(r).substr(2), call, fp)) byCallsign_.emplace(call, fp);
  }
  const auto at = byCallsign_.find(callsign);
  if (at == byCallsign_.end()) return std::nullopt;
  return at->second;
}

bool AnnouncedSnapshot::FileEntries::holds(std::string_view callsign, const Fingerprint& fp) {
  const std::optional<std::string_view> was = recorded(callsign);
  return was && *was == fp.text();
}

}  // namespace wp
