// The board lock and the leftovers it makes safe to clean up: what is
// removed, what is completed, what is never touched, and how long a
// program waits for a lock another process holds.

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fcntl.h>
#include <set>
#include <string>

#include "common/wp_file_set.h"
#include "platform/system/dos_error.h"
#include "platform/files/files.h"
#include "testing/fault_plan.h"
#include "testing/fault_sweep.h"
#include "testing/temp_dir.h"

namespace wp {
namespace {

namespace fs = std::filesystem;

class Settings : public FileFaults {
 public:
  Settings(bool locking, double wait) : locking_(locking), wait_(wait) {}
  int beforeStep(std::string_view, std::string_view) override { return 0; }
  bool boardLocking() const override { return locking_; }
  double lockWaitSeconds() const override { return wait_; }

 private:
  bool locking_;
  double wait_;
};

// Leftovers of a killed run beside names that are not ours.
void plantLeftovers(TempDir& dir) {
  dir.write("WP/0A.WP", "C~K1A Q~X \r\n");
  dir.write("WP/0B.WP", "C~K1B Q~X \r\nC~K2B Q~");  // cut short by a crash while rewritten in place
  dir.write("WP/.0A.WP.varnel-Ab3dE9", "C~K1A Q~NEW \r\n");        // a temporary file never renamed
  dir.write("WP/.0B.WP.varnel-restore", "C~K1B Q~X \r\nC~K2B Q~X \r\n");  // the complete copy
  dir.write("WP/.0A.WP.varnel-toolong", "not ours: seven letters");
  dir.write("WP/.0A.WP.tmp123", "the board software's own temporary file");
  dir.write("WP/0C.WP.varnel-Ab3dE9", "no leading dot: not ours");
}

const std::set<std::string> kNotOurs = {".0A.WP.varnel-toolong", ".0A.WP.tmp123", "0C.WP.varnel-Ab3dE9"};

TEST(BoardLock, TakingItRemovesTemporaryFilesCompletesCopiesAndLeavesOtherNamesAlone) {
  TempDir dir;
  plantLeftovers(dir);
  Files files(dir.path());
  {
    const Files::Lock lock = lockBoardOf(files, "WP\\0A.WP");
    EXPECT_EQ(dir.read("WP/0A.WP"), "C~K1A Q~X \r\n") << "a temporary file is no content of its file";
    EXPECT_EQ(dir.read("WP/0B.WP"), "C~K1B Q~X \r\nC~K2B Q~X \r\n") << "the copy completes the rewrite";
    std::set<std::string> expected = kNotOurs;
    expected.insert({"0A.WP", "0B.WP", kBoardLockName});
    EXPECT_EQ(fileNamesIn(dir.file("WP")), expected);
    EXPECT_NE(dir.read("WP/VARNEL.LCK").find("Lock file"), std::string::npos) << "says what it is";
  }
}

TEST(BoardLock, WithoutTheLockNothingIsCleanedUp) {
  TempDir dir;
  plantLeftovers(dir);
  const std::set<std::string> before = fileNamesIn(dir.file("WP"));
  Settings off(false, 5);
  Files files(dir.path(), &off);
  const Files::Lock lock = lockBoardOf(files, "WP\\0A.WP");
  EXPECT_EQ(fileNamesIn(dir.file("WP")), before) << "a live writer may own them";
}

TEST(BoardLock, ALinkedFilesLeftoversAreCleanedBesideItOnlyForThatFile) {
  TempDir dir;
  dir.mkdir("WP");
  dir.write("DISK2/REAL.WP", "C~K1A Q~X \r\n");
  dir.write("DISK2/.REAL.WP.varnel-Xy12Zz", "stale");
  dir.write("DISK2/.OTHER.WP.varnel-Xy12Zz", "another board's file: maybe live");
  fs::create_symlink("../DISK2/REAL.WP", dir.file("WP/0A.WP"));
  Files files(dir.path());
  storeRecordLine(files, "WP\\0A.WP", "C~K2A Q~X \r\n", SaveKind::Store);
  EXPECT_EQ(dir.read("DISK2/REAL.WP"), "C~K1A Q~X \r\nC~K2A Q~X \r\n");
  EXPECT_EQ(fileNamesIn(dir.file("DISK2")), (std::set<std::string>{"REAL.WP", ".OTHER.WP.varnel-Xy12Zz"}));
}

TEST(BoardLock, HeldByAnotherProcessItIsWaitedForThenError70) {
  TempDir dir;
  dir.mkdir("WP");
  dir.write("WP/0A.WP", "C~K1A Q~X \r\n");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    const int fd = open(dir.file("WP/VARNEL.LCK").c_str(), O_RDWR | O_CREAT, 0644);
    flock(fd, LOCK_EX);
    if (write(ready[1], "x", 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  Settings shortWait(true, 0.3);
  Files files(dir.path(), &shortWait);
  EXPECT_EQ(errorNumberOf([&] { storeRecordLine(files, "WP\\0A.WP", "C~K2A Q~X \r\n", SaveKind::Store); }),
            err::kPermissionDenied);
  EXPECT_EQ(dir.read("WP/0A.WP"), "C~K1A Q~X \r\n");
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  // Once the holder is gone the lock is free again (the system lets go of a
  // dead process's lock), and the same store goes through.
  storeRecordLine(files, "WP\\0A.WP", "C~K2A Q~X \r\n", SaveKind::Store);
  EXPECT_EQ(dir.read("WP/0A.WP"), "C~K1A Q~X \r\nC~K2A Q~X \r\n");
  close(ready[0]);
  close(ready[1]);
}

TEST(BoardLock, TheSameFilesMayTakeItAgainWhileHoldingIt) {
  TempDir dir;
  dir.mkdir("WP");
  Settings shortWait(true, 0.2);
  Files files(dir.path(), &shortWait);
  const Files::Lock outer = lockBoardOf(files, "WP\\0A.WP");
  storeRecordLine(files, "WP\\0A.WP", "C~K1A Q~X \r\n", SaveKind::Store);  // takes it again inside
  EXPECT_EQ(dir.read("WP/0A.WP"), "C~K1A Q~X \r\n");
  // Still held after the inner one went: another Files (another program)
  // cannot have it.
  Files other(dir.path(), &shortWait);
  EXPECT_EQ(errorNumberOf([&] { const Files::Lock l = lockBoardOf(other, "WP\\0B.WP"); }), err::kPermissionDenied);
}

// The in-place rewrite (here for a file with two hard links) failing at
// each of its steps: the file is as it was or as it was to become, or, when
// the failure struck while it was overwritten, its complete copy is there
// and the next lock writes it in. No temporary file stays.
TEST(InPlaceRewrite, AFaultAtAnyStepLeavesTheFileWholeOrItsCopyToComplete) {
  TempDir dir;
  dir.mkdir("WP");
  dir.mkdir("OTHER");
  const std::string old = "C~K1A Q~OLD \r\nC~K2A Q~OLD \r\n";
  const std::string fresh = "C~K1A Q~NEW, LONGER THAN BEFORE \r\n";
  FaultPlan faults;
  Files files(dir.path(), &faults);
  int completedLater = 0;
  sweepFaults(
      faults, EIO,
      [&] {
        for (const std::string& n : fileNamesIn(dir.file("WP"))) fs::remove(dir.file("WP/" + n));
        fs::remove(dir.file("OTHER/LINK.WP"));
        dir.write("WP/0A.WP", old);
        fs::create_hard_link(dir.file("WP/0A.WP"), dir.file("OTHER/LINK.WP"));
      },
      [&] { files.replace("WP\\0A.WP", fresh); },
      [&](const FaultRun& run) {
        SCOPED_TRACE("step " + std::to_string(run.step) + " of " + std::to_string(run.steps));
        EXPECT_EQ(run.escaped, err::kDeviceIoError);
        std::set<std::string> names = fileNamesIn(dir.file("WP"));
        const bool copyLeft = names.count(".0A.WP.varnel-restore") > 0;
        names.erase(".0A.WP.varnel-restore");
        EXPECT_EQ(names, std::set<std::string>{"0A.WP"}) << "no temporary file stays";
        if (copyLeft) {
          Files next(dir.path());
          const Files::Lock lock = lockBoardOf(next, "WP\\0A.WP");
          EXPECT_EQ(dir.read("WP/0A.WP"), fresh);
          ++completedLater;
        } else {
          const std::string now = dir.read("WP/0A.WP");
          EXPECT_TRUE(now == old || now == fresh) << now;
        }
        EXPECT_EQ(dir.read("OTHER/LINK.WP"), dir.read("WP/0A.WP")) << "the links stay one file";
      });
  EXPECT_GT(completedLater, 0) << "some faults struck while the file was overwritten";
}

}  // namespace
}  // namespace wp
