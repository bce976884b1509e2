/*
 * Builds a synthetic entity file one line at a time in a reused string and writes each through
 * stdio. A sequence number becomes a call sign by plain arithmetic, while names, addresses, dates
 * and the choice of repeated call signs come from one pseudo-random generator with a fixed seed.
 * All draws share that generator's state, so adding, removing or moving one changes everything
 * drawn after it. Failures to open, write or close surface as exceptions.
 */
#include "bench/en_dat_generator.h"

#include <cstdint>
#include <cstdio>
#include <stdexcept>

namespace wp {

namespace {

// Xorshift generator: each step depends only on s, which must start non-zero, since shifts and
// XORs of zero stay zero for ever.
struct Rng {
  std::uint64_t s;
  std::uint64_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  }
  // Takes a remainder, so n must not be 0; results run from 0 to n - 1.
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
};

// callSign divides by a literal 30, the length of this table; the two must change together.
const char* const kPrefixes[] = {"K",  "N",  "W",  "KA", "KB", "KC", "KD", "KE", "KF", "KG",
                                 "KI", "KJ", "KK", "KM", "KN", "KO", "KQ", "KR", "KS", "KT",
                                 "NA", "NB", "NC", "ND", "NE", "NF", "WA", "WB", "WD", "AA"};
const char* const kFirst[] = {"JAMES",   "MARY",     "ROBERT",   "PATRICIA", "JOHN",    "JENNIFER",
                              "MICHAEL", "LINDA",    "DAVID",    "ELIZABETH", "WILLIAM", "BARBARA",
                              "RICHARD", "SUSAN",    "JOSEPH",   "JESSICA",  "THOMAS",  "SARAH",
                              "CHRISTOPHER", "KAREN", "CHARLES", "LISA",     "DANIEL",  "NANCY",
                              "MATTHEW", "BETTY",    "ANTHONY",  "MARGARET", "MARK",    "SANDRA"};
const char* const kLast[] = {"SMITH",    "JOHNSON", "WILLIAMS", "BROWN",  "JONES",     "GARCIA",
                             "MILLER",   "DAVIS",   "RODRIGUEZ", "MARTINEZ", "HERNANDEZ", "LOPEZ",
                             "GONZALEZ", "WILSON",  "ANDERSON", "THOMAS", "TAYLOR",    "MOORE",
                             "JACKSON",  "MARTIN",  "LEE",      "PEREZ",  "THOMPSON",  "WHITE"};
const char* const kCity[] = {"SPRINGFIELD", "RIVERSIDE",  "FRANKLIN", "GREENVILLE", "BRISTOL",
                             "CLINTON",     "FAIRVIEW",   "SALEM",    "MADISON",    "GEORGETOWN",
                             "ARLINGTON",   "ASHLAND",    "DOVER",    "OXFORD",     "JACKSONVILLE",
                             "BURLINGTON",  "MANCHESTER", "MILTON",   "NEWPORT",    "AUBURN"};
const char* const kStreet[] = {"MAIN ST",  "OAK AVE", "PINE RD",      "MAPLE DR", "CEDAR LN",
                               "ELM ST",   "HILL RD", "LAKE VIEW DR", "PARK AVE", "RIVER RD"};
const char* const kState[] = {"AL", "AK", "AZ", "AR", "CA", "CO", "CT", "DE", "FL", "GA",
                              "HI", "ID", "IL", "IN", "IA", "KS", "KY", "LA", "ME", "MD",
                              "MA", "MI", "MN", "MS", "MO", "MT", "NE", "NV", "NH", "NJ"};

// N is deduced from the array, so a table used here can change length without further edits.
template <std::size_t N>
const char* pick(Rng& r, const char* const (&list)[N]) {
  return list[r.below(N)];
}

// Reads i as mixed-radix digits, prefix first, then the figure, then three letters, least
// significant first. For example 12345 gives prefix 15 (KO), figure 1 and letters P, B, A: KO1PBA.
// Results are distinct below 30 * 10 * 26^3 = 5,272,800, after which they start again.
std::string callSign(std::size_t i) {
  std::string c = kPrefixes[i % 30];
  i /= 30;
  c += static_cast<char>('0' + i % 10);
  i /= 10;
  for (int k = 0; k < 3; ++k) {
    c += static_cast<char>('A' + i % 26);
    i /= 26;
  }
  return c;
}

// Shifts every character without a test, so p may hold capital letters only.
void lower(std::string& out, const char* p) {
  for (; *p; ++p) out += static_cast<char>(*p + ('a' - 'A'));
}

}  // namespace

std::vector<std::string> writeEnDat(const std::string& path, std::size_t lines) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) throw std::runtime_error("cannot create " + path);
  Rng rng{0x9E3779B97F4A7C15ull};
  std::vector<std::string> sample;
  // Ids below nextCall are already in the file, so a repeat draws from them; the first line is
  // never a repeat, which also keeps below(0) from being called.
  std::size_t nextCall = 0;
  std::string line;
  char buf[64];
  for (std::size_t n = 0; n < lines; ++n) {
    const bool repeat = nextCall > 0 && rng.below(20) == 0;
    const std::size_t id = repeat ? rng.below(nextCall) : nextCall++;
    const std::string call = callSign(id);
    // Half of the repeats, about one line in forty, become contact lines.
    const bool contact = repeat && rng.below(2) == 0;
    const char* first = pick(rng, kFirst);
    const char* last = pick(rng, kLast);
    const char middle = static_cast<char>('A' + rng.below(26));
    line.clear();
    line += "EN|";
    line += std::to_string(1000000 + n * 3 + 7);
    line += "|||";
    line += call;
    line += contact ? "|CL|" : "|L|";
    std::snprintf(buf, sizeof buf, "L%08zu|", id);
    line += buf;
    line += last;
    line += ", ";
    line += first;
    line += ' ';
    line += middle;
    line += '|';
    line += first;
    line += '|';
    line += middle;
    line += '|';
    line += last;
    line += "||";
    std::snprintf(buf, sizeof buf, "%03zu555%04zu||", 200 + rng.below(800), rng.below(10000));
    line += buf;  // phone, fax
    lower(line, first);
    line += '.';
    lower(line, last);
    line += "@example.net|";
    line += std::to_string(100 + rng.below(9900));
    line += ' ';
    line += pick(rng, kStreet);
    line += '|';
    line += pick(rng, kCity);
    line += '|';
    line += pick(rng, kState);
    line += '|';
    std::snprintf(buf, sizeof buf, "%05zu%04zu|", rng.below(100000), rng.below(10000));
    line += buf;
    if (rng.below(3) != 0) line += "PO BOX " + std::to_string(1 + rng.below(9999));
    line += "|";
    if (rng.below(4) == 0) line += std::string("ATTN ") + last;
    line += "|000|";
    // Derived from id rather than n, so a repeated call sign keeps its number: id 5 always gives
    // 0001000005.
    std::snprintf(buf, sizeof buf, "%010zu", 1000000 + id);
    line += buf;
    line += "|I||A|";
    // Days stop at 28 so that the date exists in every month.
    std::snprintf(buf, sizeof buf, "%02zu/%02zu/20%02zu", 1 + rng.below(12), 1 + rng.below(28),
                  rng.below(25));
    line += buf;
    std::snprintf(buf, sizeof buf, "||%07zu|", 2000000 + rng.below(8000000));
    line += buf;
    if (contact) line += call;
    line += "\r\n";
    // The partly written file stays on disk after this error.
    if (std::fwrite(line.data(), 1, line.size(), out) != line.size()) {
      std::fclose(out);
      throw std::runtime_error("cannot write " + path);
    }
    if (n % 100 == 0) sample.push_back(call);
  }
  // Closing flushes the last buffered data, so a full disk may show only here.
  if (std::fclose(out) != 0) throw std::runtime_error("cannot write " + path);
  return sample;
}

}  // namespace wp
