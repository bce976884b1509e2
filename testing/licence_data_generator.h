#pragma once
// Invented licence data as large as the national amateur file, for the
// callbook benchmark: the entity file EN.dat and the header file HD.dat of a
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
#include <string>
#include <vector>

namespace wp {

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
                                   std::size_t lines);

}  // namespace wp
