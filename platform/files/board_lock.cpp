#include "platform/files/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/files/board_rights.h"
#include "platform/system/dos_error.h"
#include "platform/files/file_descriptors.h"
#include "platform/files/file_in_place.h"
#include "platform/files/file_open.h"
#include "platform/files/file_reading.h"
#include "platform/system/system_calls.h"
#include "platform/files/temporary_names.h"
#include "platform/files/trusted_path.h"

// The board lock of a Files, and the recovery of leftovers it runs each time
// it is taken (files.h: lockBoard, the recovery rule).

namespace wp {

using namespace file_layer;

namespace {

constexpr std::string_view kLockText =
    "Lock file of the White Pages programs (varnel, morvalin): every writer of this board locks it. "
    "Harmless when nothing runs; never remove it while one runs.\r\n";

}  // namespace

Files::Lock::~Lock() {
  if (files_) files_->unlock(key_);
}

void Files::unlock(const std::string& key) {
  auto it = locks_.find(key);
  if (it == locks_.end()) return;
  if (--it->second.depth > 0) return;
  Fd{it->second.fd};  // closing lets the flock go
  locks_.erase(it);
}

Files::Lock Files::lockBoard(std::string_view lockPath) {
  const BoardOwnerScope board = boardScope();
  const SystemCalls sys{faults_};
  const std::string p = mapPath(lockPath);
  auto it = locks_.find(p);
  if (it != locks_.end()) {
    ++it->second.depth;
    return Lock(this, p);
  }
  if (faults_ && !faults_->boardLocking()) {
    locks_[p] = HeldLock{-1, 1};
    return Lock(this, p);
  }

  bool created = false;
  Fd lockFd(openLockFile(sys, p, created));

  const double wait = faults_ ? faults_->lockWaitSeconds() : 5.0;
  sys.step("lock", p, [&](Sys s) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(wait);
    auto nap = std::chrono::microseconds(200);
    while (s.flock(lockFd.fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK) fail(errno, "lock", p);
      if (std::chrono::steady_clock::now() >= deadline)
        throw DosError(err::kPermissionDenied, "board locked by another program: " + p);
      std::this_thread::sleep_for(nap);
      nap = std::min(nap * 2, std::chrono::microseconds(5000));
    }
  });
  // A new lock file says what it is; an existing one is never written.
  // (Made by root, its opening gave it to the directory's owner and group,
  // as any file of the board.)
  sys.bestEffort("write", p, "the text is for the sysop; the lock works without it",
                 [&](Sys s) { return created ? s.write(lockFd.fd, kLockText.data(), kLockText.size()) : 0; });
  locks_[p] = HeldLock{lockFd.release(), 1};
  Lock lock(this, p);
  cleanLeftovers(lockPath);
  return lock;
}

void Files::cleanLeftovers(std::string_view path) {
  const BoardOwnerScope board = boardScope();
  cleanDirectory(parentOf(mapPath(path)), {});
}

void Files::cleanBesideTarget(const std::string& mapped, const std::string& target) {
  // Only under a real lock, only where a link led outside the board's
  // directory, once a run, and only the leftovers of that very file: the
  // directory may hold other boards' files too.
  if (parentOf(target) == parentOf(mapped)) return;
  bool locked = false;
  for (const auto& [key, held] : locks_) locked = locked || held.fd >= 0;
  if (!locked || !cleanedTargets_.insert(target).second) return;
  cleanDirectory(parentOf(target), baseNameOf(target));
}

namespace {

// The leftovers in the directory held as `dir` (for `onlyFile`'s, when
// given); none when the directory cannot be had.
std::vector<std::string> leftoversIn(Sys s, const HeldDirectory& dir, const std::string& onlyFile) {
  std::vector<std::string> names;
  Fd reading(s.openat(dir.fd.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  DIR* d = reading.fd < 0 ? nullptr : s.fdopendir(reading.fd);
  if (!d) return names;
  reading.release();
  while (const dirent* e = s.readdir(d)) {
    const std::optional<Leftover> l = leftoverOf(e->d_name);
    if (l && (onlyFile.empty() || l->file == onlyFile)) names.emplace_back(e->d_name);
  }
  s.closedir(d);
  return names;
}

// A complete copy `name`: the in-place rewrite of `fileName` it was made for
// may have been cut short. Finished, when the copy is one that its maker
// could write into the file (board_rights.h). The file is never a link (a
// copy lies beside the file itself); a copy not trusted stays, untouched,
// and so does its file (a DosError).
void applyRestoreCopy(const SystemCalls& none, const HeldDirectory& dir, const std::string& dirPath,
                      const std::string& name, const std::string& fileName) {
  const SignalsHeld held;
  const std::string leftover = dirPath + "/" + name;
  const std::string file = dirPath + "/" + fileName;
  Fd copy;
  struct stat copySt{};
  const bool fileThere = none.step("stat", file, [&](Sys s) {
    copy.fd = s.openat(dir.fd.fd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (copy.fd < 0 || s.fstat(copy.fd, &copySt) != 0) fail(errno, "open", leftover);
    struct stat fileSt{};
    if (s.fstatat(dir.fd.fd, fileName, &fileSt, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (S_ISLNK(fileSt.st_mode) || !restoreCopyTrusted(copySt, fileSt))
      throw DosError(err::kPermissionDenied, "a restore copy not trusted " + leftover);
    return true;
  });
  // A file removed since has nobody waiting for its content. The copy is
  // read as opened and judged, whoever may read it: its maker could write
  // the file.
  if (!fileThere) return;
  const std::int64_t size = copySt.st_size;
  const std::string content = readerOn(none, copy.release(), size, leftover)->readAt(0, size);
  overwriteInPlace(none, file, content);
}

}  // namespace

void Files::cleanDirectory(const std::string& dir, const std::string& onlyFile) {
  // The recovery asks no fault plan: it is best effort as a whole (what it
  // cannot do now stays for the next time), and runs before the steps a
  // test counts. It acts by name in the directory held, as every operation.
  const SystemCalls none{};
  std::shared_ptr<const HeldDirectory> held;
  std::vector<std::string> names;
  none.step("scan", dir, [&](Sys s) {
    try {
      held = holdDirectory(s, dir);
    } catch (const DosError&) {
      return;
    }
    names = leftoversIn(s, *held, onlyFile);
  });
  bool changed = false;
  for (const std::string& name : names) {
    const Leftover l = *leftoverOf(name);
    try {
      if (l.restore) applyRestoreCopy(none, *held, dir, name, l.file);
      if (none.step("remove", dir + "/" + name, [&](Sys s) { return s.unlinkat(held->fd.fd, name, 0); }) == 0)
        changed = true;
    } catch (const DosError&) {
      // Left for the next time; the copy stays until it can be applied.
    }
  }
  if (changed) {
    try {
      fsyncDirectory(none, held->fd.fd, dir);
    } catch (const DosError&) {
    }
  }
}

}  // namespace wp
