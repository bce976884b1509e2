// The file layer against the real limits of the machine: a full disk, a
// read-only directory, a file the user may not read. Each failure must come
// out as its error number and leave every file as it was, whole.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "platform/system/dos_error.h"
#include "platform/files/files.h"
#include "testing/real_limits.h"
#include "testing/fault_sweep.h"
#include "testing/temp_dir.h"

namespace wp {
namespace {

const std::string kOld = "C~K1ABC N~OLD \r\nC~W1AW N~HQ \r\n";

TEST(FilesLimits, FullDiskIs61AndLeavesEveryFileWhole) {
  TempDir dir;
  dir.mkdir("BOARD");
  const std::string board = dir.file("BOARD");
  TmpfsMount disk(board, 256 * 1024);
  std::unique_ptr<FileSizeLimit> limit;
  if (!disk.available()) {
    // Without a mount, a file-size limit is the full disk: a write beyond it
    // fails with EFBIG, which is disk full too.
    limit = std::make_unique<FileSizeLimit>(64 * 1024);
  }
  Files files(board);
  files.replace("0C.WP", kOld);
  files.append("VARNEL.REJ", kOld);
  if (disk.available()) {
    ASSERT_TRUE(fillDisk(board)) << "the tmpfs never filled";
  }

  const std::string big(200 * 1024, 'x');
  EXPECT_EQ(errorNumberOf([&] { files.replace("0C.WP", kOld + big); }), err::kDiskFull);
  EXPECT_EQ(errorNumberOf([&] { files.append("VARNEL.REJ", big); }), err::kDiskFull);
  EXPECT_EQ(files.readAll("0C.WP"), kOld);
  EXPECT_EQ(files.readAll("VARNEL.REJ"), kOld) << "a failed append leaves no part of itself";
  std::set<std::string> expected{"0C.WP", "VARNEL.REJ"};
  if (disk.available()) expected.insert(".filler");
  EXPECT_EQ(fileNamesIn(board), expected) << "no temporary file left behind";
}

TEST(FilesLimits, ReadOnlyDirectoryIs70AndReadsStillWork) {
  TempDir dir;
  dir.mkdir("BOARD");
  const std::string board = dir.file("BOARD");
  TmpfsMount disk(board, 256 * 1024);
  if (!disk.available()) GTEST_SKIP() << "no read-only file system to test on: " << disk.why();
  Files files(board);
  files.replace("0C.WP", kOld);
  ASSERT_TRUE(disk.makeReadOnly()) << disk.why();

  EXPECT_EQ(files.readAll("0C.WP"), kOld);
  EXPECT_EQ(files.readOrCreate("0c.wp"), kOld) << "an existing file opens for reading";
  EXPECT_EQ(errorNumberOf([&] { files.replace("0C.WP", "C~NEW \r\n"); }), err::kPermissionDenied);
  EXPECT_EQ(errorNumberOf([&] { files.append("VARNEL.REJ", "x"); }), err::kPermissionDenied);
  EXPECT_EQ(errorNumberOf([&] { files.readOrCreate("1C.WP"); }), err::kPermissionDenied);
  EXPECT_EQ(errorNumberOf([&] { files.remove("0C.WP"); }), err::kPermissionDenied);
  EXPECT_EQ(files.readAll("0C.WP"), kOld);
  EXPECT_EQ(fileNamesIn(board), (std::set<std::string>{"0C.WP"}));
}

TEST(FilesLimits, FileWithoutReadPermissionIs70) {
  TempDir dir;
  dir.write("0C.WP", kOld);
  // Root reads anything: the check runs as an ordinary user when we are root.
  std::filesystem::permissions(dir.path(), std::filesystem::perms(0555));
  std::filesystem::permissions(dir.file("0C.WP"), std::filesystem::perms(0200));
  const auto check = [&]() -> int {
    Files files(dir.path());
    const int read = errorNumberOf([&] { files.readAll("0C.WP"); });
    const int create = errorNumberOf([&] { files.readOrCreate("0C.WP"); });
    const int newFile = errorNumberOf([&] { files.replace("NEW.WP", "x"); });  // directory not writable
    return read == err::kPermissionDenied && create == err::kPermissionDenied && newFile == err::kPermissionDenied
               ? 0
               : 1;
  };
  int result;
  if (runningAsRoot()) {
    result = runAsUser("nobody", check);
    if (result == -1) GTEST_SKIP() << "running as root and cannot drop to user nobody";
  } else {
    result = check();
  }
  EXPECT_EQ(result, 0) << "reading an unreadable file and writing in a closed directory are error 70";
  std::filesystem::permissions(dir.file("0C.WP"), std::filesystem::perms(0600));
  EXPECT_EQ(dir.read("0C.WP"), kOld);
}

}  // namespace
}  // namespace wp
