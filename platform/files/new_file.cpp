#include "platform/files/new_file.h"

#include <fcntl.h>

#include "platform/files/file_descriptors.h"
#include "platform/files/file_open.h"
#include "platform/files/files.h"
#include "platform/files/trusted_path.h"

namespace wp {

using namespace file_layer;

NewFile::~NewFile() {
  if (finished_) return;
  if (fd_ >= 0)
    sys_.bestEffort("close", path_, "the file is removed next: nothing written to it counts",
                    [&](Sys s) { return s.close(fd_); });
  sys_.bestEffort("remove", path_, "a part left by a failure is the writer's scratch name, cleared by its next run",
                  [&](Sys s) { return unlinkOnWay(s, path_); });
}

void NewFile::write(std::string_view bytes) {
  writeAll(sys_, fd_, bytes, path_);
  size_ += static_cast<std::int64_t>(bytes.size());
}

void NewFile::finish(std::optional<std::int64_t> modifiedSeconds) {
  fsyncChecked(sys_, fd_, path_);
  if (modifiedSeconds) {
    const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(*modifiedSeconds), 0}};
    if (sys_.step("time", path_, [&](Sys s) { return s.futimens(fd_, times); }) != 0) fail(errno, "time", path_);
  }
  Fd fd(fd_);
  fd_ = -1;
  closeChecked(sys_, fd, path_);
  finished_ = true;
}

std::unique_ptr<NewFile> Files::create(std::string_view path) {
  const BoardOwnerScope board = boardScope();
  const SystemCalls sys{faults_};
  const std::string p = mapPath(path);
  checkWritable(sys, p);
  const int fd = openFile(sys, p, O_WRONLY | O_CREAT | O_TRUNC);
  return std::make_unique<NewFile>(sys, p, fd);
}

// Each name is acted on in its directory as walked and held: a directory
// swapped for a link between the walk and the call moves nothing elsewhere.
void Files::rename(std::string_view from, std::string_view to) { renameWalked(from, to, true); }

// Both names walked to in one step; the target is a new name by the owners'
// rights (and, when it may be replaced, a file this user may write); the
// rename between the held directories, then their flush.
void Files::renameWalked(std::string_view from, std::string_view to, bool mayReplace) {
  const BoardOwnerScope board = boardScope();
  const SystemCalls sys{faults_};
  const std::string f = mapPath(from), t = mapPath(to);
  if (mayReplace) checkWritable(sys, t);
  const auto dir = sys.step("rename", t, [&](Sys s) {
    const PathWalk source = walkToName(s, f);
    const PathWalk target = walkToName(s, t);
    checkOwnersRights(s, target, nullptr, Want::Create);
    sys.moment("walked", t);
    const int done = mayReplace ? s.renameat(source.dirFd(), source.name, target.dirFd(), target.name)
                                : s.renameatNoReplace(source.dirFd(), source.name, target.dirFd(), target.name);
    if (done != 0) fail(errno, "rename", t);
    return target.dir;
  });
  fsyncDirectory(sys, dir->fd.fd, parentOf(t));
}

std::optional<FileStamp> Files::stamp(std::string_view path) {
  const BoardOwnerScope board = boardScope();
  const SystemCalls sys{faults_};
  const std::string p = mapPath(path);
  struct stat st{};
  if (!sys.step("stat", p, [&](Sys s) { return statOnWay(s, p, st); })) return std::nullopt;
  if (!S_ISREG(st.st_mode)) throw DosError(err::kPathFileAccessError, "not a plain file: " + p);
  return stampOf(st);
}

void Files::removeDurably(std::string_view path) {
  const BoardOwnerScope board = boardScope();
  const SystemCalls sys{faults_};
  const std::string p = mapPath(path);
  const auto dir = sys.step("remove", p, [&](Sys s) {
    const PathWalk walk = walkToName(s, p);
    sys.moment("walked", p);
    if (s.unlinkat(walk.dirFd(), walk.name, 0) != 0) fail(errno, "remove", p);
    return walk.dir;
  });
  fsyncDirectory(sys, dir->fd.fd, parentOf(p));
}

}  // namespace wp
