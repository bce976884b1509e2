// Storing, removing and reading records with a failure at each low-level
// file step in turn: the error comes out with its number, and the file holds
// either its old text or its new text, whole, with no temporary file left.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>

#include "common/wp_file_set.h"
#include "platform/system/dos_error.h"
#include "testing/fault_sweep.h"
#include "testing/temp_dir.h"

namespace wp {
namespace {

// Bare names in a set, so the order in which the directory lists them does not matter.
std::set<std::string> namesIn(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// Three records, so that a change to the first or the middle line shows whether its neighbours
// survive.
const std::string kA = "C~K1AC N~ANN L~FIRST TOWN \r\n";
const std::string kB = "C~K2BC N~BOB \r\n";
const std::string kC = "C~K3CC N~CAROL \r\n";

TEST(RecordFaults, EveryStepOfStoreAndRemove) {
  const struct {
    const char* what;
    std::string line;
    SaveKind kind;
    int errnoValue;
    int number;
  } cases[] = {
      {"replace, disk full", "C~K2BC N~ROBERT Q~N0HUB.#NOCAL \r\n", SaveKind::Store, ENOSPC, err::kDiskFull},
      {"append, i/o error", "C~K4DC N~DAN \r\n", SaveKind::Store, EIO, err::kDeviceIoError},
      {"remove, disk full", kB, SaveKind::Remove, ENOSPC, err::kDiskFull},
      {"remove, permission", kA, SaveKind::Remove, EACCES, err::kPermissionDenied},
  };
  for (const auto& c : cases) {
    TempDir dir;
    FaultPlan faults;
    Files files(dir.path(), &faults);
    dir.mkdir("WP");
    const std::string old = kA + kB + kC;
    const std::string fresh = applyRecordLine(old, c.line, c.kind);
    // With equal texts the check below could not tell a kept file from a changed one, and the case
    // would prove nothing.
    ASSERT_NE(fresh, old) << c.what;
    int keptNew = 0;
    // The first function puts the old text back, so that a run that ended with the new text does
    // not pass it on to the next.
    const std::uint64_t steps = sweepFaults(
        faults, c.errnoValue, [&] { dir.write("WP/0C.WP", old); },
        [&] { storeRecordLine(files, "WP\\0C.WP", c.line, c.kind); },
        [&](const FaultRun& run) {
          EXPECT_TRUE(run.struck) << c.what << " step " << run.step;
          // The error must come out as the board's number for the errno put in: ENOSPC as
          // kDiskFull, EIO as kDeviceIoError.
          EXPECT_EQ(run.escaped, c.number) << c.what << " step " << run.step;
          const std::string now = dir.read("WP/0C.WP");
          if (now == fresh) {
            ++keptNew;
          } else {
            EXPECT_EQ(now, old) << c.what << " step " << run.step << ": the file is old or new, whole";
          }
          std::set<std::string> names = namesIn(dir.file("WP"));
          // Erasing a name that is not there does nothing, so a fault that strikes before the lock
          // file exists passes too.
          names.erase(kBoardLockName);  // the board's lock file, made at the first store
          EXPECT_EQ(names, std::set<std::string>{"0C.WP"}) << c.what << " step " << run.step;
        });
    // Guards against a sweep that ends after a few steps and so passes without having reached the
    // later ones.
    EXPECT_GT(steps, 5u) << c.what;
    EXPECT_LE(keptNew, 1) << c.what << ": only a fault after the rename leaves the new text";
  }
}

TEST(RecordFaults, EveryStepOfReadingAMissingFile) {
  TempDir dir;
  FaultPlan faults;
  Files files(dir.path(), &faults);
  // The file is removed beforehand because a run may leave an empty one behind, and the next would
  // then not meet a missing file.
  sweepFaults(
      faults, ENOSPC, [&] { std::filesystem::remove(dir.file("0C.WP")); }, [&] { readWpFile(files, "0C.WP"); },
      [&](const FaultRun& run) {
        EXPECT_EQ(run.escaped, err::kDiskFull) << "step " << run.step;
        // Both outcomes pass, no file or an empty one; only content in it fails.
        if (dir.exists("0C.WP")) {
          EXPECT_EQ(dir.read("0C.WP"), "") << "step " << run.step;
        }
      });
}

}  // namespace
}  // namespace wp
