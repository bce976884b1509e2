// libarchive with its "seekable" ZIP reader only: it starts from the central
// directory, so a truncated archive is refused at once (the streaming reader
// would read members until the cut and could not tell), and members passed
// over are skipped by a seek, not decompressed.
#include "platform/archive/archive_reader.h"

#include <cerrno>
#include <cstring>

#include <archive.h>
#include <archive_entry.h>

#include "platform/system/dos_error.h"

namespace wp {

namespace {
constexpr std::size_t kReadBlock = 64 * 1024;
}

ArchiveReader::ArchiveReader(const std::string& path, std::string name)
    : name_(name.empty() ? path : std::move(name)) {
  archive_ = archive_read_new();
  if (!archive_) throw DosError(err::kOutOfMemory, "cannot read archive " + name_);
  archive_read_support_format_zip_seekable(archive_);
  if (archive_read_open_filename(archive_, path.c_str(), kReadBlock) != ARCHIVE_OK) {
    const int e = archive_errno(archive_);
    const std::string why = archive_error_string(archive_) ? archive_error_string(archive_) : "";
    archive_read_free(archive_);
    archive_ = nullptr;
    // A system error (missing file, no access) keeps its own number; a file
    // that opens but is no complete ZIP archive is a damaged archive.
    if (e == ENOENT || e == EACCES || e == EPERM || e == EISDIR || e == ENOTDIR ||
        e == ELOOP || e == EMFILE || e == ENFILE || e == EIO || e == ENOMEM || e == ENAMETOOLONG)
      throw DosError(errorNumberFromErrno(e), "open " + name_ + ": " + std::strerror(e));
    throw DosError(err::kDeviceIoError,
                   name_ + ": not a ZIP archive, or cut short (no central directory at its end)" +
                       (why.empty() ? "" : " (" + why + ")"));
  }
}

ArchiveReader::~ArchiveReader() {
  if (archive_) archive_read_free(archive_);
}

void ArchiveReader::fail(std::string_view what) {
  const char* why = archive_error_string(archive_);
  throw DosError(err::kDeviceIoError, name_ + ": damaged archive: " + std::string(what) +
                                          (why ? std::string(" (") + why + ")" : std::string()));
}

bool ArchiveReader::nextMember(std::string& name) {
  archive_entry* entry = nullptr;
  const int r = archive_read_next_header(archive_, &entry);
  if (r == ARCHIVE_EOF) {
    inMember_ = false;
    return false;
  }
  // A warning here is a fault in the archive's directory, not a detail.
  if (r != ARCHIVE_OK) fail("cannot read a member's header");
  const char* p = archive_entry_pathname(entry);
  name = p ? p : "";
  inMember_ = true;
  return true;
}

std::size_t ArchiveReader::read(char* to, std::size_t n) {
  if (!inMember_ || n == 0) return 0;
  for (;;) {
    const la_ssize_t r = archive_read_data(archive_, to, n);
    if (r > 0) return static_cast<std::size_t>(r);
    if (r == 0) {
      inMember_ = false;
      return 0;
    }
    if (r == ARCHIVE_RETRY) continue;
    // ARCHIVE_WARN at a member's end is a checksum that does not match.
    fail("cannot read member data");
  }
}

bool startsLikeZipArchive(std::string_view b) {
  return b.size() >= 4 && b[0] == 'P' && b[1] == 'K' &&
         ((b[2] == '\x03' && b[3] == '\x04') || (b[2] == '\x05' && b[3] == '\x06'));
}

}  // namespace wp
