#include "platform/files/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>
#include <string>

#include "platform/system/dos_error.h"
#include "platform/files/dos_path.h"
#include "platform/files/file_append.h"
#include "platform/files/file_carry.h"
#include "platform/files/file_descriptors.h"
#include "platform/files/file_open.h"
#include "platform/files/file_reading.h"
#include "platform/files/file_replacement.h"
#include "platform/files/trusted_path.h"
#include "platform/system/system_calls.h"

// The face of the file layer (files.h): path mapping and the operations on
// one file; the board lock is in board_lock.cpp, the grouped replacements
// in file_batch.cpp, the pieces they are built of in the file_*.h headers.

namespace wp {

using namespace file_layer;

Files::Files(std::string baseDir, FileFaults* faults) : baseDir_(std::move(baseDir)), faults_(faults) {
  if (baseDir_.empty()) baseDir_ = ".";
}

Files::~Files() {
  for (auto& [key, held] : locks_) Fd{held.fd};  // closing lets the flock go
}

std::string Files::resolve(std::string_view path) const {
  return mapDosPath(baseDir_, path);
}

std::string Files::mapPath(std::string_view path, DosPathMap::Fresh fresh) {
  const SystemCalls sys{faults_};
  return paths_.map(baseDir_, path, [&](std::string_view what, std::string_view p) { sys.mark(what, p); }, fresh);
}

DosPathMap::Fresh Files::freshAfter(int number, std::string_view path, const std::string& mapped) const {
  if (number == err::kPathNotFound || !file_layer::isDirectory(parentOf(mapped))) return DosPathMap::Fresh::All;
  if (number == err::kFileNotFound && paths_.remembersName(baseDir_, path)) return DosPathMap::Fresh::Name;
  return DosPathMap::Fresh::None;
}

template <typename Op>
auto Files::onPath(std::string_view path, Op&& op) {
  const std::string p = mapPath(path);
  try {
    return op(p);
  } catch (const DosError& e) {
    // A remembered directory (or name) may have gone or changed its case.
    const DosPathMap::Fresh fresh = freshAfter(e.number(), path, p);
    if (fresh == DosPathMap::Fresh::None) throw;
    const std::string again = mapPath(path, fresh);
    if (again == p) throw;
    return op(again);
  }
}

BoardOwnerScope Files::boardScope() {
  if (!boardOwner_) {
    struct stat st{};
    // Asks no fault plan: part of the Files' setting up, not of the
    // operation a test counts.
    if (SystemCalls{}.step("stat", baseDir_, [&](Sys s) { return s.stat(baseDir_, &st); }) == 0)
      boardOwner_ = st.st_uid;
  }
  return BoardOwnerScope(boardOwner_);
}

std::string Files::readSettings(std::string_view path) {
  const BoardOwnerScope board = boardScope();
  const SystemCalls sys{faults_};
  return onPath(path, [&](const std::string& p) {
    struct stat st{};
    Fd fd(openFile(sys, p, O_RDONLY, st));
    if (st.st_uid != Sys::effectiveUid() && (!boardOwner_ || st.st_uid != *boardOwner_))
      throw DosError(err::kPermissionDenied, p + " belongs to user " + std::to_string(st.st_uid) +
                                                 ", neither the board's owner nor this user: not trusted");
    // The group of a shared board may keep its settings; what anyone may
    // write is no one's.
    if ((st.st_mode & S_IWOTH) != 0)
      throw DosError(err::kPermissionDenied, p + " may be written by any user: not trusted");
    return readOpened(sys, fd, st, p, nullptr);
  });
}

void Files::pauseForOtherWriter(int attempt) {
  std::this_thread::sleep_for(std::chrono::milliseconds(1 << std::min(std::max(attempt, 0), 4)));
}

void Files::changedTooOften(std::string_view path) {
  throw FileKeptChanging(err::kPathFileAccessError, "changed by another writer on every attempt " + std::string(path));
}

bool Files::exists(std::string_view path) {
  const BoardOwnerScope board = boardScope();
  const SystemCalls sys{faults_};
  const std::string p = mapPath(path);
  struct stat st{};
  if (!sys.step("stat", p, [&](Sys s) { return statOnWay(s, p, st); })) {
    // Missing; or a remembered directory or name that is no longer there.
    const DosPathMap::Fresh fresh = freshAfter(err::kFileNotFound, path, p);
    if (fresh == DosPathMap::Fresh::None) return false;
    const std::string again = mapPath(path, fresh);
    // The fresh mapping's looks are this step's second look.
    if (again == p || !SystemCalls{}.step("stat", again, [&](Sys s) { return statOnWay(s, again, st); }))
      return false;
  }
  // A FIFO, a device or a socket at a file's name is refused, naming it,
  // rather than taken for a missing file.
  if (!S_ISDIR(st.st_mode)) requireRegular(st, p);
  return S_ISREG(st.st_mode);
}

std::int64_t Files::size(std::string_view path) {
  const BoardOwnerScope board = boardScope();
  const SystemCalls sys{faults_};
  return onPath(path, [&](const std::string& p) -> std::int64_t {
    struct stat st{};
    if (!sys.step("stat", p, [&](Sys s) { return statOnWay(s, p, st); })) fail(ENOENT, "stat", p);
    if (S_ISDIR(st.st_mode)) throw DosError(err::kPathFileAccessError, "directory " + p);
    return st.st_size;
  });
}

std::string Files::readAll(std::string_view path, FileStamp* stamp) {
  const BoardOwnerScope board = boardScope();
  const SystemCalls sys{faults_};
  return onPath(path, [&](const std::string& p) { return readWhole(sys, p, 0, stamp); });
}

std::string Files::readOrCreate(std::string_view path, FileStamp* stamp) {
  const BoardOwnerScope board = boardScope();
  const SystemCalls sys{faults_};
  return onPath(path, [&](const std::string& p) { return readWhole(sys, p, O_CREAT, stamp); });
}

void Files::replace(std::string_view path, std::string_view content) {
  const BoardOwnerScope board = boardScope();
  const SystemCalls sys{faults_};
  onPath(path, [&](const std::string& p) {
    Replacement r = prepare(sys, p);
    writeReplacement(sys, r, content, nullptr);
  });
}

bool Files::replaceIf(std::string_view path, std::string_view content, const FileStamp& asRead) {
  const BoardOwnerScope board = boardScope();
  const SystemCalls sys{faults_};
  return onPath(path, [&](const std::string& p) -> bool {
    Replacement r = prepare(sys, p);
    cleanBesideTarget(p, r.target);
    r.carryAppends = true;
    if (!r.old || (stampOf(*r.old) != asRead && !onlyGrew(*r.old, asRead))) return false;
    return writeReplacement(sys, r, content, &asRead);
  });
}

void Files::append(std::string_view path, std::string_view bytes) {
  const BoardOwnerScope board = boardScope();
  const SystemCalls sys{faults_};
  onPath(path, [&](const std::string& p) {
    const SignalsHeld held;
    appendFlushed(sys, p, bytes);
  });
}

void Files::writeScratch(std::string_view path, std::string_view content) {
  const BoardOwnerScope board = boardScope();
  const SystemCalls sys{faults_};
  onPath(path, [&](const std::string& p) {
    // Written over what the file held, then cut to the new length, rather
    // than emptied first: a copy written again and again (the sorter's, for
    // every file of the set) keeps its pages instead of giving them back and
    // asking for new ones.
    Fd fd(openFile(sys, p, O_WRONLY | O_CREAT));
    try {
      statFd(sys, fd.fd, p);
      writeAll(sys, fd.fd, content, p);
      const off_t length = static_cast<off_t>(content.size());
      if (sys.step("truncate", p, [&](Sys s) { return s.ftruncate(fd.fd, length); }) != 0) fail(errno, "truncate", p);
      closeChecked(sys, fd, p);
    } catch (...) {
      sys.bestEffort("remove", p, "a scratch copy that stays is only a short copy, on a way out with its error",
                     [&](Sys s) { return unlinkOnWay(s, p); });
      throw;
    }
  });
}

void Files::touch(std::string_view path) {
  const BoardOwnerScope board = boardScope();
  const SystemCalls sys{faults_};
  onPath(path, [&](const std::string& p) {
    Fd fd(openFile(sys, p, O_WRONLY | O_CREAT));
    closeChecked(sys, fd, p);
  });
}

void Files::remove(std::string_view path) {
  const BoardOwnerScope board = boardScope();
  const SystemCalls sys{faults_};
  onPath(path, [&](const std::string& p) {
    sys.step("remove", p, [&](Sys s) {
      const PathWalk walk = walkToName(s, p);
      if (s.unlinkat(walk.dirFd(), walk.name, 0) != 0) fail(errno, "remove", p);
    });
  });
}

void Files::moveFile(std::string_view from, std::string_view to) { renameWalked(from, to, false); }

void Files::makeDirectory(std::string_view path) {
  const BoardOwnerScope board = boardScope();
  const SystemCalls sys{faults_};
  const std::string p = mapPath(path);
  sys.step("mkdir", p, [&](Sys s) {
    const PathWalk walk = walkToName(s, p);
    checkOwnersRights(s, walk, nullptr, Want::Create);
    sys.moment("walked", p);
    if (s.mkdirat(walk.dirFd(), walk.name, 0777) != 0 && errno != EEXIST) fail(errno, "mkdir", p);
  });
}

bool Files::isDirectory(std::string_view path) {
  const BoardOwnerScope board = boardScope();
  const SystemCalls sys{faults_};
  const std::string p = mapPath(path);
  return sys.step("stat", p, [&](Sys s) {
    try {
      holdDirectory(s, p);
      return true;
    } catch (const DosError& e) {
      if (e.number() == err::kPathNotFound) return false;
      throw;
    }
  });
}

namespace {

// The plain files of the directory held as `dir` (a link to one counts).
std::vector<std::string> plainFilesIn(Sys s, const HeldDirectory& dir, const std::string& p) {
  Fd reading(s.openat(dir.fd.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  DIR* d = reading.fd < 0 ? nullptr : s.fdopendir(reading.fd);
  if (!d) fail(errno, "scan", p);
  reading.release();
  std::vector<std::string> found;
  errno = 0;
  while (const dirent* e = s.readdir(d)) {
    const std::string name = e->d_name;
    struct stat st{};
    if (name != "." && name != ".." && s.fstatat(dir.fd.fd, name, &st, 0) == 0 && S_ISREG(st.st_mode))
      found.push_back(name);
    errno = 0;
  }
  const int e = errno;
  s.closedir(d);
  if (e != 0) fail(e, "scan", p);
  return found;
}

}  // namespace

std::vector<std::string> Files::fileNamesIn(std::string_view dir) {
  const BoardOwnerScope board = boardScope();
  const SystemCalls sys{faults_};
  const std::string p = mapPath(dir);
  std::vector<std::string> names = sys.step("scan", p, [&](Sys s) {
    // Walked as every path is: a link others planted for the directory is
    // refused (error 70), a missing directory is error 76.
    return plainFilesIn(s, *holdDirectory(s, p), p);
  });
  std::sort(names.begin(), names.end());
  return names;
}

std::unique_ptr<Files::Reader> Files::openReader(std::string_view path, bool createIfMissing) {
  const BoardOwnerScope board = boardScope();
  const SystemCalls sys{faults_};
  return onPath(path, [&](const std::string& p) -> std::unique_ptr<Files::Reader> {
    struct stat st{};
    Fd fd(openFile(sys, p, O_RDONLY | (createIfMissing ? O_CREAT : 0), st));
    auto reader = readerOn(sys, fd.fd, st.st_size, p);
    fd.release();
    return reader;
  });
}

}  // namespace wp
