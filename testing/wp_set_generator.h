#pragma once
// A full-size MASTER/LARGE White Pages set for benchmarks and tests: the 260 files
// 0A.WP to 9Z.WP, each filled with realistic record lines up to about the
// design size, a few per cent of them duplicates, in no particular order.
// The same seed always gives the same bytes.

#include <cstdint>
#include <string>

namespace wp {

struct WpSetOptions {
  std::uint64_t seed = 1;
  int fileBytes = 32000;       // each file stays at or below this size (may be larger than the design size)
  double dupeShare = 0.03;     // share of records written a second time
  double noHomeShare = 0.003;  // share of records without a home BBS
};

struct WpSetStats {
  long long files = 0;
  long long lines = 0;
  long long plantedDupes = 0;
  long long noHomeLines = 0;  // records written without a home BBS
  long long bytes = 0;
};

// Writes the set into `dir`, an existing directory. Every record stands in
// the file its callsign belongs to. Failures throw std::runtime_error.
WpSetStats generateLargeSet(const std::string& dir, const WpSetOptions& options = {});

}  // namespace wp
