#pragma once
// What callbookd's file arguments stand for: the licence data as the
// licence database publishes it, or as a user unpacked it.
//
//  - An archive (a name ending in .zip, any case, or a file that starts like
//    a ZIP archive): the weekly complete l_amat.zip or a daily l_am_XXX.zip.
//    Its members EN.dat and HD.dat (also PUBACC_EN.dat and PUBACC_HD.dat,
//    any case, in any folder of the archive) are read; the others are not.
//  - A directory: every archive in it, and its EN.dat and HD.dat (either
//    name form, any case) taken together as one unpacked archive; other
//    files and subdirectories are passed over. They are taken in the byte
//    order of their names. A directory holding none of these is an error.
//  - Any other file: an entity file in the EN.dat layout without header
//    data, as callbookd has always read it. A file named HD.dat (or
//    PUBACC_HD.dat) is refused: its lines are no entity lines, and its
//    directory or archive is what to give.
//
// Expanding checks that every file exists (DosError 53 / 76 otherwise); the
// files themselves are read by the loader (licence_loader.h).

#include <string>
#include <vector>

#include "platform/files/files.h"

namespace wp {

struct LicenceSource {
  // A ZIP archive; or else, when empty, the entity file and header file
  // below, either of which may be empty (not there).
  std::string archive;
  std::string entities;
  std::string headers;

  // The file (or files) as the start-up line names them.
  std::string name() const;
};

std::vector<LicenceSource> licenceSources(Files& files, const std::vector<std::string>& arguments);

// The base name (after the last "/") is one of the names, ASCII letter case
// ignored.
bool isEntityFileName(std::string_view path);
bool isHeaderFileName(std::string_view path);

}  // namespace wp
