/*
 * Writes one file of generated record lines for each entry that visitingOrder gives. A single
 * Random seeded from the options feeds callsigns, fields, duplicates and shuffling across the
 * whole set, so adding or dropping a draw anywhere changes what comes after it. Each file's lines
 * are gathered in memory until the next one would pass the size limit, then shuffled and written
 * in one go. The callsign decides which file a record belongs to, so it is built for the file at
 * hand and checked before use.
 */
#include "testing/wp_set_generator.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "common/parms.h"
#include "common/wp_file_set.h"

namespace wp {

namespace {

// splitmix64: small, fast, and the same on every machine.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // n must not be 0, as the remainder would divide by zero.
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
  // The top 53 bits scaled by 2^-53 give a value from 0 up to but not including 1, so p = 0 never
  // holds and p = 1 always does. A draw is used up either way.
  bool chance(double p) { return static_cast<double>(next() >> 11) * 0x1.0p-53 < p; }
  char letter() { return static_cast<char>('A' + below(26)); }
  char digit() { return static_cast<char>('0' + below(10)); }
  template <std::size_t N>
  std::string_view pick(const std::array<std::string_view, N>& a) { return a[below(N)]; }

 private:
  std::uint64_t state_;
};

// K and N stand here twice and so come up twice as often as the others.
constexpr std::array<std::string_view, 24> kPrefixes = {
    "K",  "N",  "W",  "AA", "AB", "AC", "AD", "AG", "AJ", "KA", "KB", "KC",
    "KD", "KE", "KF", "KG", "KJ", "KK", "N",  "NA", "WA", "WB", "WD", "K"};
constexpr std::array<std::string_view, 16> kRegions = {
    "#NOCAL.CA", "#SOCAL.CA", "#NEENG.MA", "#NEENG.CT", "#WPA.PA",  "#EPA.PA",
    "#NTX.TX",   "#STX.TX",   "#NFL.FL",  "#SFL.FL",   "#WWA.WA",  "#EMI.MI",
    "#NOIL.IL",  "#SOIL.IL",  "#AZ",      "#CO"};
constexpr std::array<std::string_view, 24> kNames = {
    "JOE",  "ANN",  "BOB",   "MARY", "JIM",  "SUE",  "BILL", "CAROL", "TOM",   "LINDA", "DAVE", "KAREN",
    "MIKE", "BETH", "GEORGE", "RUTH", "PAUL", "JEAN", "ED",   "NANCY", "FRANK", "HELEN", "AL",   "JOAN"};
constexpr std::array<std::string_view, 20> kTowns = {
    "SPRINGFIELD HILLS", "SAN JOSE",   "OAKLAND",    "BOSTON",       "HARTFORD",
    "PITTSBURGH",        "DALLAS",     "AUSTIN",     "MIAMI",        "SEATTLE",
    "DETROIT",           "CHICAGO",    "PHOENIX",    "DENVER",       "SALT LAKE CITY",
    "EL PASO",           "FORT WORTH", "SANTA CRUZ", "PALO ALTO CA", "NEW HAVEN"};

// The letters whose next-to-last position puts a callsign in group g (1..9).
std::string_view groupLetters(int g) {
  // Entry 0 only keeps the index equal to the group: callsign() builds group 0 without this table,
  // because drawing from an empty set would divide by zero.
  static constexpr std::array<std::string_view, 10> kGroups = {
      "", "AB", "CDE", "FGH", "IJK", "LMN", "OPQ", "RST", "UVW", "XYZ"};
  return kGroups[static_cast<std::size_t>(g)];
}

// YYMMDD from 880101 to 921228.
std::string date(Random& r) {
  std::string out;
  // A braced list is evaluated from left to right, so year, month and day are drawn in that order.
  // Draws of 3, 0 and 6 give 91, 1 and 7, written "910107". Days stop at 28, which every month
  // has.
  for (std::size_t n : {88 + r.below(5), 1 + r.below(12), 1 + r.below(28)}) {
    out += static_cast<char>('0' + n / 10);
    out += static_cast<char>('0' + n % 10);
  }
  return out;
}

std::string homeBoard(Random& r) {
  // A pool of 60 boards, the same for every file.
  const std::size_t n = r.below(60);
  // The board's number seeds a generator of its own, so the same number gives the same callsign
  // and region each time, and r is moved on by one draw only.
  Random b(1000 + n);
  std::string call(b.pick(kPrefixes));
  call += b.digit();
  call += b.letter();
  call += b.letter();
  if (b.chance(0.5)) call += b.letter();
  return call + "." + std::string(b.pick(kRegions)) + ".USA.NA";
}

// A callsign of file (group, last).
std::string callsign(Random& r, int group, char last) {
  if (group == 0) {
    // A one-letter suffix, so the digit is next to last: "KB6A", "W1A".
    std::string call(1, "AKNW"[r.below(4)]);
    // After A the second letter stays within A to L; after K, N or W it may be any letter. One
    // call in twenty has no second letter.
    if (r.chance(0.95)) call += call[0] == 'A' ? static_cast<char>('A' + r.below(12)) : r.letter();
    call += r.digit();
    call += last;
    return call;
  }
  std::string call(r.pick(kPrefixes));
  call += r.digit();
  if (r.chance(0.6)) call += r.letter();
  // Group 1 with last letter A can give "KB" + "6" + "A" + "B" + "A", that is KB6ABA: the B comes
  // from the group's letters "AB", and the A before it is the optional extra letter.
  const std::string_view letters = groupLetters(group);
  call += letters[r.below(letters.size())];
  call += last;
  return call;
}

// Fields whose chance fails stay empty. The home board is always filled here; the caller clears it
// for the few records that go without.
WpRecord record(Random& r, const std::string& call) {
  WpRecord rec;
  rec.callsign = call;
  rec.homeBoard = homeBoard(r);
  rec.lastOn = date(r);
  if (r.chance(0.3)) rec.expires = date(r);
  if (r.chance(0.9)) rec.name = std::string(r.pick(kNames));
  if (r.chance(0.8)) {
    rec.zip.resize(5);
    for (char& c : rec.zip) c = r.digit();
  }
  if (r.chance(0.85)) rec.location = std::string(r.pick(kTowns));
  return rec;
}

}  // namespace

WpSetStats generateLargeSet(const std::string& dir, const WpSetOptions& options) {
  ParmsConfig parms;
  parms.wpFileType = "L";
  WpSetStats stats;
  Random r(options.seed);
  for (const WpFileRef& ref : visitingOrder(parms)) {
    const int group = ref.group - '0';
    std::vector<std::string> lines;
    std::size_t bytes = 0;
    // Takes the line if the file stays within fileBytes, an exact fit included. The size is
    // counted before the move empties the line.
    auto add = [&](std::string line) {
      if (bytes + line.size() > static_cast<std::size_t>(options.fileBytes)) return false;
      bytes += line.size();
      lines.push_back(std::move(line));
      return true;
    };
    std::set<std::string> used;
    for (;;) {
      // A file larger than the design size can hold more records than its
      // call signs of the usual forms: once those keep coming again, a
      // longer prefix (the file is told by the last two characters).
      std::string call = callsign(r, group, ref.letter);
      // insert() both tests the callsign and notes it, so the loop ends with one new to this file.
      // The first 100 retries are plain; later ones carry an extra letter in front, which leaves
      // the last two characters as they were.
      for (int again = 0; !used.insert(call).second; ++again)
        call = (again < 100 ? "" : std::string(1, r.letter())) + callsign(r, group, ref.letter);
      if (wpFileName(call, parms) != ref.path) throw std::logic_error("callsign in the wrong file: " + call);
      WpRecord rec = record(r, call);
      if (r.chance(options.noHomeShare)) rec.homeBoard.clear();
      // The first line that does not fit ends the file. The counters move only after a line was
      // taken, so they match what is written.
      if (!add(formatRecordLine(rec))) break;
      if (rec.homeBoard.empty()) ++stats.noHomeLines;
      if (!rec.homeBoard.empty() && r.chance(options.dupeShare)) {
        // The same user again: seen on another day, moved to another
        // board, or the very same line written twice.
        WpRecord again = rec;
        // Of ten kinds, 0 to 4 draw a new date, 5 to 7 a new home board, and 8 and 9 leave the
        // line as it was.
        const std::size_t kind = r.below(10);
        if (kind < 5) {
          again.lastOn = date(r);
        } else if (kind < 8) {
          again.homeBoard = homeBoard(r);
        }
        if (!add(formatRecordLine(again))) break;
        ++stats.plantedDupes;
      }
    }
    // Fisher-Yates shuffle from the end, which parts duplicates from their originals.
    for (std::size_t i = lines.size(); i > 1; --i) std::swap(lines[i - 1], lines[r.below(i)]);

    const std::string path = dir + "/" + ref.path;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const std::string& line : lines) out << line;
    out.close();
    // Tested after close(), so a failed open, write or final flush all show here.
    if (!out) throw std::runtime_error("cannot write " + path);
    ++stats.files;
    stats.lines += static_cast<long long>(lines.size());
    stats.bytes += static_cast<long long>(bytes);
  }
  return stats;
}

}  // namespace wp
