#pragma once
// Licence data as the US licence database publishes it, for every test and
// benchmark that needs it: one line of the entity file EN.dat or of the
// header file HD.dat from the fields a test cares about (enDatLine,
// hdDatLine), and invented files as large as the national amateur file for
// the callbook benchmark (writeLicenceData): the entity file EN.dat and the header file HD.dat of a
// weekly complete download, and a daily update after it. Lines end in CR LF;
// entity lines carry all 30 fields, filled as the published file fills them
// (phone, e-mail and PO box on few lines: about 125 bytes a line, 190 MB for
// the national 1.5 million), header lines 51 fields with the dates filled in. Deterministic: the same line count gives the
// same files.
//
// The mix, chosen to look like the published file: about 4 in 100 entity
// lines are a contact of a licence already written; about 8 in 100 are a
// new licence for a call sign already issued (the earlier licence expired or
// was cancelled); of the other licences about 62 in 100 are active, 28
// expired, 8 cancelled and 2 terminated. The daily update cancels one active
// licence in 1,000 and grants a few new ones.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace wp {

// The fields of one EN.dat line (30 fields) that anything here reads or
// fills; the others are empty. Defaults make a licensee's line of an
// ordinary person; designated initialisers set the rest:
//   enDatLine({.id = 7, .callsign = "K1ACT", .first = "ANN", .city = "DOVER"})
struct EnDatFields {
  std::uint64_t id = 1;           // 2: the unique system identifier
  std::string callsign{};         // 5
  std::string entityType = "L";   // 6: L the licensee, CL, CE, ... a contact
  std::string first = "JOHN";     // 9 (and in 8, the entity name "LAST, FIRST M")
  std::string middle = "Q";       // 10
  std::string last = "DOE";       // 11
  std::string phone{}, email{};   // 13, 15
  std::string street = "1 MAIN ST";     // 16
  std::string city = "SPRINGFIELD";     // 17
  std::string state = "IL";             // 18
  std::string zip = "62701";            // 19
  std::string poBox{}, attention{};     // 20, 21
  std::string frn = "0000000001";       // 23
  std::string linkedCallsign{};         // 30
};

// The fields of one HD.dat line (51 fields, the layout published since
// 2017) that anything here reads or fills.
struct HdDatFields {
  std::uint64_t id = 1;         // 2: the unique system identifier
  std::string callsign{};       // 5
  std::string status = "A";     // 6: A active, E expired, C cancelled, T terminated
  std::string grantDate{}, expiryDate{}, cancellationDate{};  // 8, 9, 10 (mm/dd/yyyy)
  std::string lastAction{};     // 44, and the effective date (43)
};

// The line, without its line end.
std::string enDatLine(const EnDatFields& fields);
std::string hdDatLine(const HdDatFields& fields);

// The mix of licences: as the national file has them (above), or every
// licence active but one in fifty, each of its own call sign, with no
// contact lines: a callbook that keeps nearly every line, the most memory
// per byte of data.
enum class LicenceMix { national, mostlyActive };

struct GeneratedLicences {
  std::vector<std::string> active;     // call signs answered after the daily update (a sample)
  std::vector<std::string> notActive;  // call signs with no licence in force (a sample)
  std::vector<std::string> cancelled;  // active in the weekly file, cancelled by the daily one
  std::vector<std::string> granted;    // new in the daily file
};

// Writes `lines` entity lines to enPath with their headers to hdPath, and
// the daily update to dailyEnPath and dailyHdPath. Throws std::runtime_error
// on failure.
GeneratedLicences writeLicenceData(const std::string& enPath, const std::string& hdPath,
                                   const std::string& dailyEnPath, const std::string& dailyHdPath,
                                   std::size_t lines, LicenceMix mix = LicenceMix::national);

}  // namespace wp
