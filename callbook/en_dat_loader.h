#pragma once
// Loads licence entity files (EN.dat layout) into a CallbookTable.
//
// Files are taken in the order given, a later file overriding an earlier
// one (a weekly full file, then daily updates), exactly as if they were one
// file. Each file is read in pieces by several workers at once, each taking
// the lines that begin in its stretch of the file, so the whole file is
// never in memory; lines end in LF or CR LF.

#include <cstdint>
#include <string>
#include <vector>

#include "callbook/callbook_table.h"

namespace wp {

struct LoadOptions {
  unsigned threads = 0;                // 0: one per processor, at most 16
  std::size_t pieceBytes = 1 << 20;    // bytes a worker reads at a time
  std::int64_t bytesPerWorker = 4 << 20;  // smaller files get fewer workers
};

struct LoadReport {
  std::uint64_t lines = 0;    // lines read, skipped ones included
  std::uint64_t entries = 0;  // lines kept (with a call sign)
  std::uint64_t bytes = 0;    // bytes of all files
};

// Throws DosError when a file cannot be opened or read (53: missing, ...).
CallbookTable loadCallbook(const std::vector<std::string>& paths, LoadReport* report = nullptr,
                           LoadOptions options = {});

}  // namespace wp
