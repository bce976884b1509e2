/*
 * Runs Files on real temporary directories and compares what it returns or throws with what the
 * disk holds afterwards. The fixture ties one directory, one FaultPlan and one Files together: a
 * test sets up files through TempDir, calls an operation through Files, then looks at the result
 * through TempDir again, so that Files does not vouch for itself. failEachStep uses the shared
 * plan to count the steps of an undisturbed run and then fails them one at a time. The batch and
 * swap tests build a new directory and a new Files for each case, the swap test with a FaultPlan
 * of its own.
 */
#include "platform/files/files.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "platform/system/dos_error.h"
#include "testing/fault_sweep.h"
#include "testing/temp_dir.h"

namespace wp {
namespace {

mode_t modeOf(const std::string& path) {
  // The mask drops the file type bits that stat puts in the same field: a plain file's 0100640
  // comes back as 0640.
  struct stat st{};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Member order matters: files is built from dir and faults, so it must be declared after both, and
// it is destroyed before them.
class FilesTest : public ::testing::Test {
 protected:
  TempDir dir;
  FaultPlan faults;
  Files files{dir.path(), &faults};
};

TEST_F(FilesTest, EveryOperationTakesTheMappedPath) {
  dir.write("bbs/Wp/0a.wp", "y");
  std::string dosAbs = dir.path() + "/BBS/WP/0A.WP";
  // Turns "/tmp/x/BBS" into "\TMP\X\BBS". The inner cast is needed because toupper is undefined
  // for a negative char.
  for (auto& ch : dosAbs) ch = ch == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_EQ(files.resolve("C:" + dosAbs), dir.file("bbs/Wp/0a.wp"));
  EXPECT_EQ(files.readAll(dosAbs), "y");
  EXPECT_TRUE(files.exists("bbs\\WP\\0A.WP"));
}

TEST_F(FilesTest, NewFileTakesGivenNameUnlessAnotherCaseExists) {
  dir.mkdir("Board");
  // Only the directory exists in another case, so BOARD leads to Board while the new file keeps
  // the spelling given.
  files.replace("BOARD\\VARNEL.REJ", "new");
  EXPECT_EQ(dir.read("Board/VARNEL.REJ"), "new");
  dir.write("Board/find.not", "old");
  files.append("BOARD\\FIND.NOT", "+");
  EXPECT_EQ(dir.read("Board/find.not"), "old+");
  files.replace("board\\Find.Not", "r");
  EXPECT_EQ(dir.read("Board/find.not"), "r");
  // A directory that told case apart would now also hold FIND.NOT or Find.Not; two names show that
  // each later call found find.not.
  EXPECT_EQ(fileNamesIn(dir.file("Board")), (std::set<std::string>{"VARNEL.REJ", "find.not"}));
}

TEST_F(FilesTest, ReadWriteOperations) {
  // The length is passed because the bytes hold a NUL at index 1: without it the string would end
  // after "a".
  const std::string bytes("a\0b\r\n\xff\x80z", 8);
  files.replace("F.DAT", bytes);
  EXPECT_EQ(files.readAll("f.dat"), bytes);
  EXPECT_EQ(files.size("F.DAT"), 8);
  EXPECT_TRUE(files.exists("F.DAT"));
  EXPECT_FALSE(files.exists("G.DAT"));
  dir.mkdir("D");
  EXPECT_FALSE(files.exists("D")) << "a directory is not a plain file";

  files.append("F.DAT", "++");
  EXPECT_EQ(dir.read("F.DAT"), bytes + "++");
  // Empty content must leave an empty file, not remove it: readAll on a missing name throws
  // instead of returning "".
  files.replace("F.DAT", "");
  EXPECT_EQ(files.readAll("F.DAT"), "");

  EXPECT_EQ(files.readOrCreate("NEW.DAT"), "");
  EXPECT_TRUE(dir.exists("NEW.DAT"));
  dir.write("T.DAT", "keep");
  // T.DAT exists and must keep its bytes; U.DAT does not, and must be made empty.
  files.touch("T.DAT");
  files.touch("U.DAT");
  EXPECT_EQ(dir.read("T.DAT"), "keep");
  EXPECT_EQ(dir.read("U.DAT"), "");
  files.append("A.DAT", "first");
  EXPECT_EQ(dir.read("A.DAT"), "first");

  files.remove("t.dat");
  EXPECT_FALSE(dir.exists("T.DAT"));
}

TEST_F(FilesTest, ReplaceKeepsPermissionBitsAndContentExact) {
  std::string big;
  // 7 and 256 share no factor, so each run of 256 bytes holds all byte values once; line ends and
  // NULs are among them.
  for (int i = 0; i < 300000; ++i) big.push_back(static_cast<char>(i * 7 % 256));
  dir.write("W.WP", "old");
  // 0640 is not the 0644 that a new file gets under a umask of 022, so this mode has to come from
  // the file replaced.
  ASSERT_EQ(::chmod(dir.file("W.WP").c_str(), 0640), 0);
  files.replace("W.WP", big);
  EXPECT_EQ(dir.read("W.WP"), big);
  EXPECT_EQ(modeOf(dir.file("W.WP")), 0640u);
  EXPECT_EQ(fileNamesIn(dir.path()), (std::set<std::string>{"W.WP"})) << "no temporary file left";

  // The umask belongs to the whole process, so it is set only around this one call and then
  // restored. 0666 less 022 gives 0644.
  const mode_t mask = ::umask(022);
  files.replace("N.WP", "n");
  ::umask(mask);
  EXPECT_EQ(modeOf(dir.file("N.WP")), 0644u) << "a new file gets 0666 less the umask";
}

TEST_F(FilesTest, ErrorNumbers) {
  dir.write("F.DAT", "x");
  dir.mkdir("D");
  // A missing last name is kFileNotFound; a parent that is missing or is no directory is
  // kPathNotFound; a directory in the place of the file is kPathFileAccessError. The text in what
  // names the case when one fails.
  const struct {
    const char* what;
    std::function<void()> op;
    int number;
  } cases[] = {
      {"read missing file", [&] { files.readAll("NONE.DAT"); }, err::kFileNotFound},
      {"size missing file", [&] { files.size("NONE.DAT"); }, err::kFileNotFound},
      {"remove missing file", [&] { files.remove("NONE.DAT"); }, err::kFileNotFound},
      {"reader missing file", [&] { files.openReader("NONE.DAT", false); }, err::kFileNotFound},
      {"read in missing dir", [&] { files.readAll("NODIR\\F.DAT"); }, err::kPathNotFound},
      {"size in missing dir", [&] { files.size("NODIR\\F.DAT"); }, err::kPathNotFound},
      {"replace in missing dir", [&] { files.replace("NODIR\\F.DAT", "x"); }, err::kPathNotFound},
      {"append in missing dir", [&] { files.append("NODIR\\F.DAT", "x"); }, err::kPathNotFound},
      {"create in missing dir", [&] { files.readOrCreate("NODIR\\F.DAT"); }, err::kPathNotFound},
      {"remove in missing dir", [&] { files.remove("NODIR\\F.DAT"); }, err::kPathNotFound},
      {"file used as dir", [&] { files.readAll("F.DAT\\X"); }, err::kPathNotFound},
      {"read a directory", [&] { files.readAll("D"); }, err::kPathFileAccessError},
      {"size of a directory", [&] { files.size("D"); }, err::kPathFileAccessError},
      {"replace a directory", [&] { files.replace("D", "x"); }, err::kPathFileAccessError},
      {"append to a directory", [&] { files.append("D", "x"); }, err::kPathFileAccessError},
      {"remove a directory", [&] { files.remove("D"); }, err::kPathFileAccessError},
      {"reader on a directory", [&] { files.openReader("D", true); }, err::kPathFileAccessError},
  };
  for (const auto& c : cases) EXPECT_EQ(errorNumberOf(c.op), c.number) << c.what;
  // F.DAT was also used as a directory name above; that must not have changed it.
  EXPECT_EQ(dir.read("F.DAT"), "x");
}

TEST_F(FilesTest, PermissionDeniedIs70) {
  if (::geteuid() == 0) GTEST_SKIP() << "root is never denied";
  dir.write("LOCKED/F.DAT", "x");
  // The directory can still be entered here, so the refusal comes from the file's own mode.
  ASSERT_EQ(::chmod(dir.file("LOCKED/F.DAT").c_str(), 0), 0);
  EXPECT_EQ(errorNumberOf([&] { files.readAll("LOCKED\\F.DAT"); }), err::kPermissionDenied);
  // 0555 still lets names be looked up but none be made, so this time the directory refuses G.DAT.
  ASSERT_EQ(::chmod(dir.file("LOCKED").c_str(), 0555), 0);
  EXPECT_EQ(errorNumberOf([&] { files.replace("LOCKED\\G.DAT", "y"); }), err::kPermissionDenied);
}

TEST_F(FilesTest, TooLargeToHoldIs14) {
  const std::string p = dir.file("HUGE.DAT");
  dir.write("HUGE.DAT", "");
  // One byte more than 1 GiB, 1073741825 in all. Extending by truncate writes no data, so the test
  // needs next to no disk space.
  ASSERT_EQ(::truncate(p.c_str(), (std::int64_t{1} << 30) + 1), 0);  // sparse
  EXPECT_EQ(errorNumberOf([&] { files.readAll("HUGE.DAT"); }), err::kOutOfStringSpace);
  // A reader still reads it in pieces.
  auto r = files.openReader("HUGE.DAT", false);
  EXPECT_EQ(r->size(), (std::int64_t{1} << 30) + 1);
  // Ten bytes are asked for at the last offset, 1073741824, and one is left; a hole reads as zero.
  EXPECT_EQ(r->readAt(r->size() - 1, 10), std::string(1, '\0'));
}

TEST_F(FilesTest, ReaderReadsPieces) {
  dir.write("LOOKUP.DAT", "0123456789");
  auto r = files.openReader("lookup.dat", false);
  EXPECT_EQ(r->size(), 10);
  EXPECT_EQ(r->readAt(0, 4), "0123");
  // Offset 8 of 10 leaves two of the four bytes asked for. At or past the end the result is empty,
  // while a negative offset is an error.
  EXPECT_EQ(r->readAt(8, 4), "89") << "short only at the end";
  EXPECT_EQ(r->readAt(10, 4), "");
  EXPECT_EQ(r->readAt(99, 4), "");
  EXPECT_EQ(r->readAt(3, 0), "");
  EXPECT_EQ(errorNumberOf([&] { r->readAt(-1, 1); }), err::kIllegalFunctionCall);

  // With true a missing file is made; with false the same call fails with kFileNotFound, as
  // ErrorNumbers checks.
  auto created = files.openReader("MADE.DAT", true);
  EXPECT_EQ(created->size(), 0);
  EXPECT_TRUE(dir.exists("MADE.DAT"));
}

// Fails each low-level step of `op` in turn, each time after `setUp`, and
// checks what is left.
template <typename SetUp, typename Op, typename Check>
void failEachStep(FaultPlan& faults, const SetUp& setUp, const Op& op, const Check& check,
                  int errnoValue = EIO) {
  setUp();
  op();  // warms the directories the Files remembers
  // The run before changed the files, so they are put back: the run that is counted must start
  // from the same state as those that are failed.
  setUp();
  // steps() keeps counting through the plan's life, so one run is the difference: 40 before and 47
  // after would make count 7, and n would go from 1 to 7.
  const std::uint64_t before = faults.steps();
  op();
  const std::uint64_t count = faults.steps() - before;
  // Keeps the loop from passing with little or nothing to fail, as it would if op no longer went
  // through the plan.
  ASSERT_GT(count, 3u);
  for (std::uint64_t n = 1; n <= count; ++n) {
    setUp();
    // n counts from this call on, so 1 strikes the first step that follows.
    faults.failAt(n, errnoValue);
    const int number = errorNumberOf(op);
    // Disarmed before check runs, so that a fault op never reached cannot strike in a later round.
    faults.clearFault();
    check(n, count, number);
  }
}

TEST_F(FilesTest, FaultOnEachStepOfReplaceLeavesOldFile) {
  const std::string old = "C~OLD1 Q~OLD\r\nC~OLD2 Q~OLD\r\n";
  const std::string fresh(100000, 'n');
  // Counts the rounds that ended with the new content in place; the check lambda adds to it by
  // reference.
  int leftNew = 0;
  failEachStep(
      faults,
      [&] {
        dir.write("BBS/0A.WP", old);
        // An uncommon mode, so that a replacement that lost the old file's bits would show in
        // modeOf.
        ASSERT_EQ(::chmod(dir.file("BBS/0A.WP").c_str(), 0604), 0);
      },
      [&] { files.replace("BBS\\0A.WP", fresh); },
      [&](std::uint64_t n, std::uint64_t, int number) {
        // Expected for each step, even the one that leaves the new file: the caller is told of a
        // failure although the content has changed.
        EXPECT_EQ(number, err::kDeviceIoError) << "step " << n;
        const std::string now = dir.read("BBS/0A.WP");
        if (now == fresh) {
          ++leftNew;
        } else {
          EXPECT_EQ(now, old) << "step " << n;
        }
        EXPECT_EQ(fileNamesIn(dir.file("BBS")), (std::set<std::string>{"0A.WP"})) << "step " << n;
        EXPECT_EQ(modeOf(dir.file("BBS/0A.WP")), 0604u) << "step " << n;
      });
  // Only a fault after the rename (making it durable) can leave the new file.
  EXPECT_EQ(leftNew, 1);
}

TEST_F(FilesTest, FaultInjectionMapsErrnoAndCountsSteps) {
  dir.write("F.DAT", "x");
  // The number follows the errno and not the kind of call, so even a read can report a full disk.
  faults.failAt(1, ENOSPC);
  EXPECT_EQ(errorNumberOf([&] { files.readAll("F.DAT"); }), err::kDiskFull);
  EXPECT_EQ(files.readAll("F.DAT"), "x") << "a fault strikes once";
  const std::uint64_t s = faults.steps();
  files.exists("F.DAT");
  EXPECT_GT(faults.steps(), s);
  // Armed and cleared with no step between: the read that follows must not meet it.
  faults.failAt(1, EACCES);
  faults.clearFault();
  EXPECT_EQ(files.readAll("F.DAT"), "x");
}

TEST_F(FilesTest, FaultOnEachStepOfAppendLeavesNoPartialBytes) {
  failEachStep(
      faults, [&] { dir.write("VARNEL.REJ", "line1\r\n"); }, [&] { files.append("VARNEL.REJ", "line2\r\n"); },
      [&](std::uint64_t n, std::uint64_t, int number) {
        // Unlike replace, append has no step at which a failure may leave the new content: even
        // one in the last step must give back the old bytes.
        EXPECT_EQ(number, err::kDiskFull) << "step " << n;
        // A failed append is taken back whole: no half line is left.
        EXPECT_EQ(dir.read("VARNEL.REJ"), "line1\r\n") << "step " << n;
      },
      ENOSPC);
}

TEST_F(FilesTest, ScratchFileIsWrittenWholeOrRemoved) {
  // Far longer than the text that follows: without the cut, 4995 of these bytes would remain after
  // the five new ones.
  dir.write("SORT.WP", std::string(5000, 'o'));
  files.writeScratch("sort.wp", "new\r\n");
  EXPECT_EQ(dir.read("SORT.WP"), "new\r\n") << "written over and cut to its length, under the name that exists";
  files.writeScratch("NEW.WP", "");
  EXPECT_EQ(dir.read("NEW.WP"), "");

  const std::string fresh(100000, 'n');
  failEachStep(
      faults, [&] { dir.write("SORT.WP", "old\r\n"); }, [&] { files.writeScratch("SORT.WP", fresh); },
      [&](std::uint64_t n, std::uint64_t count, int number) {
        EXPECT_EQ(number, err::kDiskFull) << "step " << n;
        // The failure can come before the file is reached (the path) or
        // while it is written: never a short copy.
        if (dir.exists("SORT.WP")) {
          // Once the old bytes are touched, the only accepted end is that the file is gone; a file
          // still there must be the old one.
          EXPECT_EQ(dir.read("SORT.WP"), "old\r\n") << "step " << n << " of " << count;
        }
      },
      ENOSPC);
  EXPECT_EQ(errorNumberOf([&] { files.writeScratch("NODIR\\SORT.WP", "x"); }), err::kPathNotFound);
}

}  // namespace
}  // namespace wp

namespace wp {
namespace {

// The file a batch appends to ends in whole lines after every batch: a last
// line a kill cut short (the start of an append whose files were never
// replaced) is taken away before the new bytes go on; whole lines stay.
// The directories of a path are held for the run and walked again only when
// their stamp changes: a White Pages directory moved away and made anew is
// the new one at the next operation; a directory made group-writable since
// no longer lets a link of another user's be followed (as root: the link's
// owner is another user).
TEST_F(FilesTest, AHeldDirectoryIsWalkedAgainWhenItsStampChanges) {
  dir.write("WP/5L.WP", "old\r\n");
  EXPECT_EQ(files.readAll("WP\\5L.WP"), "old\r\n");
  // The directory held since the first read is now WP.OLD; an operation that went on using it
  // would read "old" and write there.
  std::filesystem::rename(dir.file("WP"), dir.file("WP.OLD"));
  dir.write("WP/5L.WP", "new\r\n");
  EXPECT_EQ(files.readAll("WP\\5L.WP"), "new\r\n");
  files.replace("WP\\5L.WP", "newer\r\n");
  EXPECT_EQ(dir.read("WP/5L.WP"), "newer\r\n");
  EXPECT_EQ(dir.read("WP.OLD/5L.WP"), "old\r\n");
  // The rest gives a link to another user, which needs root.
  if (::geteuid() != 0) return;
  dir.write("ELSEWHERE/6L.WP", "elsewhere\r\n");
  std::filesystem::create_symlink("../ELSEWHERE/6L.WP", dir.file("WP/6L.WP"));
  // lchown changes the owner of the link itself; chown would follow it to the file in ELSEWHERE.
  ASSERT_EQ(::lchown(dir.file("WP/6L.WP").c_str(), 65534, 65534), 0);
  ::chmod(dir.file("WP").c_str(), 0755);
  EXPECT_EQ(files.readAll("WP\\6L.WP"), "elsewhere\r\n");
  ::chmod(dir.file("WP").c_str(), 0775);
  // Stays 0 if the read throws nothing, so a link that was followed fails the check below.
  int number = 0;
  try {
    files.readAll("WP\\6L.WP");
  } catch (const DosError& e) {
    number = e.number();
  }
  EXPECT_EQ(number, err::kPermissionDenied);
}

TEST(FilesBatch, AnAppendCutShortByAKillIsTakenAwayBeforeTheNext) {
  // Everything after the last line end is dropped before the new line goes on: in the first case
  // "C~HAL" goes and two lines stay; with no line end at all, nothing stays. The 10000 bytes make
  // the search for that line end go back over more than one piece.
  const struct {
    const char* what;
    std::string before;
    std::string after;
  } cases[] = {
      {"cut after whole lines", "C~OLD1 A\r\nC~OLD2 A\r\nC~HAL", "C~OLD1 A\r\nC~OLD2 A\r\nC~NEW1 B\r\n"},
      {"cut in its first line", "C~HAL", "C~NEW1 B\r\n"},
      {"whole lines", "C~OLD1 A\r\n", "C~OLD1 A\r\nC~NEW1 B\r\n"},
      {"empty", "", "C~NEW1 B\r\n"},
      {"a cut line longer than a piece", "C~OLD1 A\r\n" + std::string(10000, 'x'), "C~OLD1 A\r\nC~NEW1 B\r\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.write("WP/0A.WP", "C~K2B B\r\nC~K1A A\r\n");
    dir.write("WPDUPE.DAT", c.before);
    Files files(dir.path());
    // Filled by readAll and handed to add with the new content, so the batch knows which state of
    // the file that content was made from.
    FileStamp asRead;
    files.readAll("WP\\0A.WP", &asRead);
    Files::Batch batch(files);
    // The last argument is the text to append; the file it goes to is named only at commit.
    batch.add("WP\\0A.WP", "C~K1A A\r\nC~K2B B\r\n", asRead, "C~NEW1 B\r\n");
    EXPECT_TRUE(batch.commit("WPDUPE.DAT").empty()) << c.what;
    EXPECT_EQ(dir.read("WPDUPE.DAT"), c.after) << c.what;
    EXPECT_EQ(dir.read("WP/0A.WP"), "C~K1A A\r\nC~K2B B\r\n") << c.what;
  }
}


// A directory exchanged for a link to another (RENAME_EXCHANGE, as an
// attacker would) at the moment between the walk and the call, and put back
// before the next step: the operation acts in the directory walked, and
// nothing in the other is renamed, removed or made.
class SwapAtWalked : public FaultPlan {
 public:
  SwapAtWalked(std::string dir, std::string link) : dir_(std::move(dir)), link_(std::move(link)) {}
  int swaps = 0;
  // Restores the directory before the next step starts, so the exchange lasts only from the walk
  // to the call after it.
  int beforeStep(std::string_view what, std::string_view subject) override {
    putBack();
    return FaultPlan::beforeStep(what, subject);
  }
  // The swapped_ test matters because exchange() works both ways: a second "walked" would
  // otherwise undo the first.
  void atMoment(std::string_view what, std::string_view) override {
    if (what == "walked" && !swapped_ && exchange()) ++swaps;
  }
  void putBack() {
    if (swapped_) exchange();
  }

 private:
  // Both names must exist; they trade places in one step, so neither is ever missing. The flag
  // flips only when the call succeeded, so it keeps matching the disk after a failure.
  bool exchange() {
    const bool done = ::renameat2(AT_FDCWD, dir_.c_str(), AT_FDCWD, link_.c_str(), RENAME_EXCHANGE) == 0;
    swapped_ = swapped_ != done;
    return done;
  }
  std::string dir_, link_;
  bool swapped_ = false;
};

TEST(FilesSwap, ANameActedOnInADirectorySwappedForALinkAfterTheWalkStaysInTheDirectoryWalked) {
  const struct {
    const char* what;
    std::function<void(Files&)> op;
    std::map<std::string, bool> inD;  // names D holds (true) or not (false) after
  } cases[] = {
      {"rename", [](Files& f) { f.rename("D\\A", "D\\B"); }, {{"A", false}, {"B", true}}},
      {"removeDurably", [](Files& f) { f.removeDurably("D\\X"); }, {{"X", false}, {"A", true}}},
      {"moveFile", [](Files& f) { f.moveFile("D\\A", "D\\M"); }, {{"A", false}, {"M", true}}},
      {"makeDirectory", [](Files& f) { f.makeDirectory("D\\N"); }, {{"N", true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    for (const char* name : {"A", "X"}) dir.write(std::string("D/") + name, name);
    // B exists here but not in D, so a rename that strayed here would overwrite it or take A away.
    for (const char* name : {"A", "B", "X"}) dir.write(std::string("OUTSIDE/") + name, "outside");
    std::filesystem::create_symlink("OUTSIDE", dir.file("L"));
    SwapAtWalked plan(dir.file("D"), dir.file("L"));
    Files files(dir.path(), &plan);
    c.op(files);
    // An operation may end without another step to put things back, and the checks below need D to
    // be the real directory again.
    plan.putBack();
    EXPECT_EQ(plan.swaps, 1) << "the moment between the walk and the call never came";
    for (const auto& [name, there] : c.inD) EXPECT_EQ(std::filesystem::exists(dir.file("D/" + name)), there) << name;
    std::set<std::string> outside;
    for (const auto& e : std::filesystem::directory_iterator(dir.file("OUTSIDE")))
      outside.insert(e.path().filename().string());
    EXPECT_EQ(outside, (std::set<std::string>{"A", "B", "X"}));
    // The set of names alone would miss a file written over under its old name.
    for (const char* name : {"A", "B", "X"}) EXPECT_EQ(dir.read(std::string("OUTSIDE/") + name), "outside");
  }
}

}  // namespace
}  // namespace wp
