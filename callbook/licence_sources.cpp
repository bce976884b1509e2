/*
 * Turns the arguments into an ordered list of sources to load, each either one archive or an
 * entity and header file pair. A directory is expanded in place by scanning its file names; any
 * other argument is classed by its name first and, failing that, by its first four bytes. Sources
 * follow the order of the arguments, and repeats are not dropped, so a file given twice is listed
 * twice.
 */
#include "callbook/licence_sources.h"

#include "common/byte_text.h"
#include "platform/archive/archive_reader.h"
#include "platform/text/ascii_case.h"
#include "platform/system/dos_error.h"

namespace wp {

namespace {

std::string_view baseName(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool hasZipName(std::string_view path) {
  const std::string_view base = baseName(path);
  // A name that is only ".zip" does not count, hence more than 4 characters.
  return base.size() > 4 && sameIgnoringAsciiCase(base.substr(base.size() - 4), ".zip");
}

std::string joined(const std::string& dir, const std::string& name) {
  return !dir.empty() && dir.back() == '/' ? dir + name : dir + "/" + name;
}

void addDirectory(Files& files, const std::string& dir, std::vector<LicenceSource>& out) {
  const std::size_t before = out.size();
  std::size_t unpacked = out.size();  // where its EN.dat / HD.dat pair sits, once seen
  bool haveUnpacked = false;
  for (const std::string& name : files.fileNamesIn(dir)) {
    const bool entities = isEntityFileName(name), headers = isHeaderFileName(name);
    if (hasZipName(name)) {
      out.push_back({joined(dir, name), "", ""});
    } else if (entities || headers) {
      // The pair takes the place of whichever of its files comes first. That place is kept as an
      // index because a later push_back may move the elements.
      if (!haveUnpacked) {
        unpacked = out.size();
        out.emplace_back();
        haveUnpacked = true;
      }
      // Should both name forms be there, the short one is the one read.
      std::string& slot = entities ? out[unpacked].entities : out[unpacked].headers;
      // With PUBACC_EN.dat in the slot, EN.dat replaces it (6 characters against 13); in the other
      // order EN.dat stays.
      if (slot.empty() || baseName(name).size() < baseName(slot).size()) slot = joined(dir, name);
    }
  }
  // Compared with the earlier size because out may already hold the sources of previous arguments.
  if (out.size() == before)
    throw DosError(err::kFileNotFound,
                   dir + " holds no licence archive (.zip) and no EN.dat or HD.dat");
}

}  // namespace

std::string LicenceSource::name() const {
  if (!archive.empty()) return archive;
  if (entities.empty()) return headers;
  if (headers.empty()) return entities;
  // The pair comes from one directory, so the path is given once: "d/EN.dat + HD.dat".
  return entities + " + " + std::string(baseName(headers));
}

bool isEntityFileName(std::string_view path) {
  const std::string_view b = baseName(path);
  return sameIgnoringAsciiCase(b, "EN.dat") || sameIgnoringAsciiCase(b, "PUBACC_EN.dat");
}

bool isHeaderFileName(std::string_view path) {
  const std::string_view b = baseName(path);
  return sameIgnoringAsciiCase(b, "HD.dat") || sameIgnoringAsciiCase(b, "PUBACC_HD.dat");
}

std::vector<LicenceSource> licenceSources(Files& files, const std::vector<std::string>& arguments) {
  std::vector<LicenceSource> out;
  for (const std::string& arg : arguments) {
    if (files.isDirectory(arg)) {
      addDirectory(files, arg, out);
      continue;
    }
    const std::int64_t size = files.size(arg);  // error 53 when missing
    bool archive = hasZipName(arg);
    // A file under four bytes, an empty one included, is not opened here and goes on to the name
    // checks below.
    if (!archive && size >= 4) archive = startsLikeZipArchive(files.openReader(arg, false)->readAt(0, 4));
    if (archive) {
      out.push_back({arg, "", ""});
    } else if (isHeaderFileName(arg)) {
      throw DosError(err::kBadFileMode,
                     arg + " is a licence header file, not an entity file: give its archive, "
                           "or the directory that holds it with its EN.dat");
    } else {
      out.push_back({"", arg, ""});
    }
  }
  return out;
}

}  // namespace wp
