#pragma once
// Loads the licence data (licence_sources.h) into a CallbookTable.
//
// Licences and their entity lines meet by the unique system identifier
// (field 2 of both files), never by the call sign:
//  - Of all the header lines (HD.dat) of one licence, in whatever files, the
//    newest one counts: the one with the latest last action date; of two
//    with the same date (or none), the one from the later file in the order
//    given (of two in one file, the one not active). The file order decides
//    nothing else.
//  - A licence is answered only when that newest header has status A, and
//    only from the entity lines of the same file (so an older copy of the
//    licence never answers over the newest one). Its call sign is the one of
//    its entity line.
//  - An entity line whose licence has no header anywhere is answered only
//    when it comes from a file without header data (a plain EN.dat): such
//    files are read as callbookd always read them, a later line or file
//    overriding an earlier one.
//  - Of several answered entity lines for one call sign (several licences in
//    force, a licensee and a contact, plain files), the licensee's line wins
//    over a contact's, then the one of the licence with the later last action
//    date (lines without header data count as the oldest), then the later
//    line. See CallbookTable.
//
// Each file is read once from start to end (an archive's members without
// unpacking), header data of all files first, then the entity lines; one
// thread reads (and decompresses), a few others split the lines and hand
// what they keep to the table in the order of the lines, so nothing like a
// whole file is ever in memory and memory follows the call signs kept, not
// the lines read. Time is linear in the bytes. Lines end in LF or CR LF.
//
// Refused, with DosError naming the file: a line longer than 64 KiB (no
// EN.dat or HD.dat line comes near 4 KiB: damaged data, error 57); a file
// that is not an archive and holds no line of EN.dat or HD.dat (error 54:
// not licence data); an archive without EN.dat and HD.dat (error 53).

#include <atomic>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "callbook/callbook_table.h"
#include "callbook/licence_sources.h"

namespace wp {

struct LoadOptions {
  unsigned threads = 0;                 // line splitters; 0: one per processor, at most 4
  std::size_t chunkBytes = 256 << 10;   // bytes handed to a splitter at a time
  // When it turns true, the load gives up with LoadStopped.
  const std::atomic<bool>* stop = nullptr;
};

struct LoadReport {
  std::uint64_t lines = 0;      // entity lines read
  std::uint64_t entries = 0;    // entity lines kept to be answered
  std::uint64_t headers = 0;    // header lines read
  std::uint64_t licences = 0;   // licences with a header
  std::uint64_t notActive = 0;  // of those, the ones whose newest header is not status A
  std::uint64_t bytes = 0;      // bytes of data read, unpacked
};

class LoadStopped : public std::exception {
 public:
  const char* what() const noexcept override { return "load stopped"; }
};

// Throws DosError when a file cannot be opened or read, an archive is
// damaged (licence_sources.h, archive_reader.h) or a file is refused as
// above, naming the file; LoadStopped once options.stop turns true (it is
// looked at before every chunk read).
CallbookTable loadLicences(const std::vector<LicenceSource>& sources, LoadReport* report = nullptr,
                           LoadOptions options = {});

// licenceSources() of the arguments (in the current directory), then
// loadLicences(). `names`, when given, gets the files read.
CallbookTable loadCallbook(const std::vector<std::string>& arguments, LoadReport* report = nullptr,
                           LoadOptions options = {}, std::vector<std::string>* names = nullptr);

}  // namespace wp
