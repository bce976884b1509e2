#include "common/announced_snapshot.h"

#include <cstdio>

#include "platform/text/text_lines.h"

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

std::optional<std::uint64_t> hexNumber(std::string_view text) {
  if (text.size() != kFingerprintDigits) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : text) {
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (d < 0) return std::nullopt;
    n = n * 16 + static_cast<std::uint64_t>(d);
  }
  return n;
}

}  // namespace

std::uint64_t lineFingerprint(std::string_view recordLine) {
  const std::string_view line = withoutLineEnd(recordLine);
  std::uint64_t h = 0x9e3779b97f4a7c15ull ^ line.size();
  std::size_t at = 0;
  for (; at + 8 <= line.size(); at += 8) {
    std::uint64_t word = 0;
    for (int i = 7; i >= 0; --i) word = word << 8 | static_cast<unsigned char>(line[at + static_cast<std::size_t>(i)]);
    h = mixed(h ^ word) + 0x9e3779b97f4a7c15ull;
  }
  std::uint64_t tail = 0;
  for (std::size_t i = line.size(); i > at; --i) tail = tail << 8 | static_cast<unsigned char>(line[i - 1]);
  return mixed(mixed(h ^ tail) + line.size());
}

std::string announcedEntry(std::string_view callsign, std::string_view recordLine) {
  char hex[kFingerprintDigits + 1];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(lineFingerprint(recordLine)));
  std::string entry(callsign);
  entry += ' ';
  entry += hex;
  entry += "\r\n";
  return entry;
}

AnnouncedSnapshot::AnnouncedSnapshot(std::string text) : text_(std::move(text)) {
  for (std::string_view line : splitLines(text_)) {
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos || blank == 0) continue;
    if (const std::optional<std::uint64_t> n = hexNumber(line.substr(blank + 1)))
      entries_.insert_or_assign(line.substr(0, blank), *n);
  }
}

bool AnnouncedSnapshot::holds(std::string_view callsign, std::string_view recordLine) const {
  const auto at = entries_.find(callsign);
  return at != entries_.end() && at->second == lineFingerprint(recordLine);
}

}  // namespace wp
