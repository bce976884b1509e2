/*
 * Writes made-up licence data: a weekly pair of entity and header files, a daily pair that updates
 * them, and lists of the call signs to expect as active or not once both are applied. A licence is
 * an index into two parallel vectors, from which its identifier, call sign and status follow.
 * Entity lines are written while the licences are being made up, but header lines only afterwards,
 * because a later licence can still change the status of an earlier one. All random values come
 * from one generator with a fixed seed, so an added or moved draw changes everything after it.
 */
#include "testing/licence_data_generator.h"

#include <cstdint>
#include <cstdio>
#include <stdexcept>

namespace wp {

namespace {

// A xorshift generator. The state must not be zero, as zero would stay zero for ever.
struct Rng {
  std::uint64_t s;
  std::uint64_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  }
  // Gives 0 to n - 1; n must not be 0, so callers check that a list has entries before picking
  // from it.
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
};

// callSign() counts on exactly 30 entries here, all different; a repeated one would give two
// numbers the same call sign.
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

template <std::size_t N>
const char* pick(Rng& r, const char* const (&list)[N]) {
  return list[r.below(N)];
}

// Turns a number into a call sign by taking mixed-base digits from the low end: prefix (30), digit
// (10), then three letters (26 each). Number 1000 has prefix 10 (KI), leaving 33, then digit 3,
// leaving 3, then letters D, A, A: KI3DAA. Number 5272800 is the first with a fourth letter:
// K0AAAB.
std::string callSign(std::size_t i) {
  std::string c = kPrefixes[i % 30];
  i /= 30;
  c += static_cast<char>('0' + i % 10);
  i /= 10;
  for (int k = 0; k < 3; ++k) {
    c += static_cast<char>('A' + i % 26);
    i /= 26;
  }
  // Beyond the 5,272,800 of three letters, more letters: every number
  // still its own call sign.
  for (; i > 0; i /= 26) c += static_cast<char>('A' + i % 26);
  return c;
}

// Appends to `out`. The fixed shift is right for the letters A to Z only, which is all the name
// tables hold.
void lower(std::string& out, const char* p) {
  for (; *p; ++p) out += static_cast<char>(*p + ('a' - 'A'));
}

// An output file whose write errors throw. Writes are buffered, so a full disk may show only at
// the end: call close() to learn of it, since the destructor closes without a report.
class Out {
 public:
  explicit Out(const std::string& path) : path_(path), f_(std::fopen(path.c_str(), "wb")) {
    if (!f_) throw std::runtime_error("cannot create " + path);
  }
  ~Out() {
    if (f_) std::fclose(f_);
  }
  void put(const std::string& s) {
    if (std::fwrite(s.data(), 1, s.size(), f_) != s.size())
      throw std::runtime_error("cannot write " + path_);
  }
  void close() {
    const int r = std::fclose(f_);
    // Cleared before the throw, so the destructor does not close the file a second time.
    f_ = nullptr;
    if (r != 0) throw std::runtime_error("cannot write " + path_);
  }

 private:
  std::string path_;
  std::FILE* f_;
};

// A date as MM/DD/YYYY. Days stop at 28 so that each month has them; years run from fromYear to
// fromYear + years - 1, so 2001 and 25 give 2001 to 2025.
std::string date(Rng& rng, int fromYear, int years) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02zu/%02zu/%04zu", 1 + rng.below(12), 1 + rng.below(28),
                static_cast<std::size_t>(fromYear) + rng.below(static_cast<std::size_t>(years)));
  return buf;
}

// One entity line of licence `id` for call sign number `call`.
std::string entityLine(Rng& rng, std::size_t id, std::size_t call, bool contact) {
  EnDatFields f;
  char buf[64];
  f.id = id;
  f.callsign = callSign(call);
  if (contact) f.entityType = "CL";
  // Names and addresses are drawn anew for each line, so two lines of one licence usually differ
  // in them.
  f.first = pick(rng, kFirst);
  f.last = pick(rng, kLast);
  f.middle = std::string(1, static_cast<char>('A' + rng.below(26)));
  // Phone and e-mail address are given on few amateur licences.
  if (rng.below(10) == 0) {
    std::snprintf(buf, sizeof buf, "%03zu555%04zu", 200 + rng.below(800), rng.below(10000));
    f.phone = buf;
  }
  if (rng.below(8) == 0) {
    lower(f.email, f.first.c_str());
    f.email += '.';
    lower(f.email, f.last.c_str());
    f.email += "@example.net";
  }
  f.street = std::to_string(100 + rng.below(9900)) + " ";
  f.street += pick(rng, kStreet);
  f.city = pick(rng, kCity);
  f.state = pick(rng, kState);
  std::snprintf(buf, sizeof buf, "%05zu%04zu", rng.below(100000), rng.below(10000));
  f.zip = buf;
  if (rng.below(20) == 0) f.poBox = "PO BOX " + std::to_string(1 + rng.below(9999));
  if (rng.below(50) == 0) f.attention = std::string("ATTN ") + f.last;
  // Built from the call sign number, not the licence, so licences sharing a call sign share this
  // value too: number 42 gives 0001000042.
  std::snprintf(buf, sizeof buf, "%010zu", 1000000 + call);
  f.frn = buf;
  if (contact) f.linkedCallsign = f.callsign;
  return enDatLine(f) + "\r\n";
}

// The header line of licence `id`: status, grant, expiry and cancellation
// dates, the last action date.
std::string headerLine(Rng& rng, std::size_t id, std::size_t call, char status,
                       const std::string& lastAction) {
  HdDatFields f;
  f.id = id;
  f.callsign = callSign(call);
  f.status = std::string(1, status);
  // Grants fall in 2000 to 2019 and expiries in 2020 to 2034, so a grant always comes before its
  // expiry.
  f.grantDate = date(rng, 2000, 20);
  f.expiryDate = date(rng, 2020, 15);
  if (status == 'C') f.cancellationDate = lastAction;
  f.lastAction = lastAction;
  return hdDatLine(f) + "\r\n";
}

constexpr std::size_t kFirstId = 1000007;

}  // namespace

// Joins the fields with bars and adds no line end. Readers find a value by its position, so an
// empty one keeps its bar and no value may contain a bar. The call sign is field 5, the linked
// call sign field 30.
std::string enDatLine(const EnDatFields& f) {
  char licenseeId[32];
  // The remainder keeps the number to eight digits: 1000007 gives L01000007.
  std::snprintf(licenseeId, sizeof licenseeId, "L%08llu", static_cast<unsigned long long>(f.id % 100000000));
  const std::string entityName = f.last + ", " + f.first + (f.middle.empty() ? "" : " " + f.middle);
  return "EN|" + std::to_string(f.id) + "|||" + f.callsign + "|" + f.entityType + "|" + licenseeId +
         "|" + entityName + "|" + f.first + "|" + f.middle + "|" + f.last + "||" + f.phone + "||" +
         f.email + "|" + f.street + "|" + f.city + "|" + f.state + "|" + f.zip + "|" + f.poBox + "|" +
         f.attention + "|000|" + f.frn + "|I||||||" + f.linkedCallsign;
}

std::string hdDatLine(const HdDatFields& f) {
  std::string line = "HD|" + std::to_string(f.id) + "|" + std::to_string(f.id % 10000000) + "||" +
                     f.callsign + "|" + f.status + "|HA|" + f.grantDate + "|" + f.expiryDate + "|" +
                     f.cancellationDate + "|";
  // Fields 11 to 42, each with its closing bar, which puts the two last action dates in fields 43
  // and 44.
  for (int field = 11; field <= 42; ++field) line += field == 26 ? "N|" : field == 27 ? "Y|" : "|";
  return line + f.lastAction + "|" + f.lastAction + "|||||||";
}

GeneratedLicences writeLicenceData(const std::string& enPath, const std::string& hdPath,
                                   const std::string& dailyEnPath, const std::string& dailyHdPath,
                                   std::size_t lines, LicenceMix mix) {
  Rng rng{0x9E3779B97F4A7C15ull};
  // Per licence (identifier kFirstId + index): its call sign and status.
  std::vector<std::uint32_t> callOf;
  // Both vectors grow together, one entry per licence; contact lines add none.
  std::vector<char> statusOf;
  std::size_t nextCall = 0;
  Out en(enPath);
  for (std::size_t n = 0; n < lines; ++n) {
    // The fixed 99 passes both tests below, so the other mix has neither contacts nor reissued
    // call signs.
    const std::size_t r = mix == LicenceMix::national ? rng.below(100) : 99;
    // With no licence yet there is nothing to refer to, so the first line always makes a new one.
    if (r < 4 && !callOf.empty()) {  // a contact of a licence already written
      const std::size_t lic = rng.below(callOf.size());
      en.put(entityLine(rng, kFirstId + lic, callOf[lic], true));
      continue;
    }
    std::size_t call;
    char status;
    if (r < 12 && !callOf.empty()) {  // a call sign issued again: the earlier licence ended
      const std::size_t earlier = rng.below(callOf.size());
      call = callOf[earlier];
      // Changes only the stored status; the earlier entity line carries none and stays correct.
      statusOf[earlier] = rng.below(4) == 0 ? 'C' : 'E';
      status = 'A';
    } else if (mix == LicenceMix::national) {
      // Numbers are handed out without gaps, so 0 to nextCall - 1 can index a vector later.
      call = nextCall++;
      const std::size_t s = rng.below(100);
      // Shares of 62, 28, 8 and 2 in a hundred.
      status = s < 62 ? 'A' : s < 90 ? 'E' : s < 98 ? 'C' : 'T';
    } else {
      call = nextCall++;
      status = n % 50 == 49 ? 'E' : 'A';
    }
    callOf.push_back(static_cast<std::uint32_t>(call));
    statusOf.push_back(status);
    en.put(entityLine(rng, kFirstId + callOf.size() - 1, call, false));
  }
  en.close();

  // Answered: the call signs with an active licence (a call sign issued
  // again twice from its first licence can have two).
  std::vector<std::uint8_t> answered(nextCall, 0);  // active licences of each call sign
  // The count stops at 255, since wrapping round to 0 would make an active call sign look
  // unanswered.
  for (std::size_t lic = 0; lic < callOf.size(); ++lic)
    if (statusOf[lic] == 'A' && answered[callOf[lic]] < 255) ++answered[callOf[lic]];

  Out hd(hdPath);
  for (std::size_t lic = 0; lic < callOf.size(); ++lic)
    hd.put(headerLine(rng, kFirstId + lic, callOf[lic], statusOf[lic], date(rng, 2001, 25)));
  hd.close();

  // The daily update: every 1000th active licence cancelled, then new
  // licences; its dates are after every date of the weekly file.
  GeneratedLicences out;
  Out den(dailyEnPath), dhd(dailyHdPath);
  for (std::size_t lic = 0; lic < callOf.size(); lic += 1000) {
    // (A call sign with another active licence stays answered: left alone.)
    if (statusOf[lic] != 'A' || answered[callOf[lic]] != 1) continue;
    den.put(entityLine(rng, kFirstId + lic, callOf[lic], false));
    dhd.put(headerLine(rng, kFirstId + lic, callOf[lic], 'C', "12/21/2026"));
    // Must happen before the sampling at the end, which then lists this call sign as not active.
    answered[callOf[lic]] = 0;
    out.cancelled.push_back(callSign(callOf[lic]));
  }
  for (std::size_t k = 0; k < 500; ++k) {
    // Identifiers and call sign numbers both go on past the weekly ones, so these clash with
    // nothing. nextCall itself stays put, which keeps the new numbers out of the sampling below.
    const std::size_t id = kFirstId + callOf.size() + k, call = nextCall + k;
    den.put(entityLine(rng, id, call, false));
    dhd.put(headerLine(rng, id, call, 'A', "12/21/2026"));
    out.granted.push_back(callSign(call));
  }
  den.close();
  dhd.close();

  // Samples every 37th weekly call sign in its state after the daily update. A cancelled one can
  // thus be in two lists: number 0, K0AAA, is in both `cancelled` and `notActive` if licence 0 was
  // cancelled.
  for (std::size_t c = 0; c < nextCall; c += 37)
    (answered[c] ? out.active : out.notActive).push_back(callSign(c));
  out.active.insert(out.active.end(), out.granted.begin(), out.granted.end());
  return out;
}

}  // namespace wp
