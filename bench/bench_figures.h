#pragma once
// The figures the benchmarks share: durations in seconds, the median and a
// percentile of repeated measurements, the lists of call signs they keep
// between runs, and the reference time of unpacking a licence archive.

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "testing/child_process.h"

namespace bench {

inline double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The middle of the measurements (the mean of the two middle ones for an
// even count); 0 for none.
inline double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The value below which the fraction p of the measurements lie; 0 for none.
inline double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(v.size() * p))];
}

inline std::vector<std::string> readList(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

inline void writeList(const std::string& path, const std::vector<std::string>& list) {
  std::ofstream out(path);
  for (const std::string& s : list) out << s << '\n';
}

// The time `unzip -p` takes to unpack the archive's EN.dat and HD.dat to
// nowhere: what reading the published data costs at the least.
inline double timeUnzip(const std::string& archive) {
  const auto start = std::chrono::steady_clock::now();
  wp::ChildProcess unzip("/usr/bin/unzip", {"-p", archive, "EN.dat", "HD.dat"});  // to /dev/null
  unzip.wait(3600000);
  return seconds(std::chrono::steady_clock::now() - start);
}

}  // namespace bench
