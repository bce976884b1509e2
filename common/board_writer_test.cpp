/*
 * Runs the same writes through FilesBoardWriter and DryRunBoardWriter and compares what each reads
 * back, while the dry run's directory must stay byte for byte the same. Each table row gets two
 * fresh copies of one small board, so rows do not affect each other. The later tests cover a batch
 * whose file changed after it was read, missing files and directories, and the board lock.
 */
#include "common/board_writer.h"

#include <gtest/gtest.h>

#include <functional>

#include "common/dry_run_board_writer.h"
#include "common/files_board_writer.h"
#include "platform/system/dos_error.h"
#include "testing/file_tree.h"
#include "testing/temp_dir.h"

namespace wp {
namespace {

// kA and kB carry the same callsign with different homes, so storing kB on a board that holds kA
// replaces a line; kC belongs to another callsign.
const std::string kA = "C~N0ABA Q~N0HUB.#NOCAL.CA.USA.NA O~910906 N~ANN \r\n";
const std::string kB = "C~N0ABA Q~W6BBS.#SOCAL.CA.USA.NA O~920101 N~ANN \r\n";
const std::string kC = "C~W6XYA Q~W6BBS.#SOCAL.CA.USA.NA O~911231 N~GLO \r\n";

// The starting board has a report file already, so appending to an existing one is covered as well
// as creating one.
void board(TempDir& dir) {
  dir.write("WP/0A.WP", kA + kC);
  dir.write("WP/0L.WP", kC);
  dir.write("VARNEL.REJ", "old entry\r\r\n");
}

// Each write of the face, asked of the writer that writes and of the dry
// run's on two copies of one board: the dry run leaves every byte as it
// was, records the write, and reads back what the writer that writes has
// left.
TEST(BoardWriter, TheDryRunReadsWhatTheRealOneWritesAndWritesNothing) {
  using Kind = DryRunBoardWriter::Kind;
  // An empty `recorded` means the dry run's list is not compared for that row; what it reads back
  // still is.
  const struct {
    const char* what;
    std::function<void(BoardWriter&)> write;
    std::vector<std::string> paths;  // read back afterwards
    std::vector<DryRunBoardWriter::Write> recorded;
  } cases[] = {
      {"a record line replaced", [](BoardWriter& w) { w.storeRecordLine("WP\\0A.WP", kB, SaveKind::Store); },
       {"WP\\0A.WP"}, {{Kind::StoreLine, "WP\\0A.WP", kB}}},
      {"a record line into a missing file", [](BoardWriter& w) { w.storeRecordLine("WP\\0B.WP", kA, SaveKind::Store); },
       {"WP\\0B.WP"}, {{Kind::StoreLine, "WP\\0B.WP", kA}}},
      {"a key removed, and one that is not there",
       [](BoardWriter& w) {
         // The two calls spell the path in different case and must reach the same file. The second
         // finds the key gone, so only the first is recorded, in its own spelling.
         w.storeRecordLine("wp\\0a.wp", kA, SaveKind::Remove);
         w.storeRecordLine("WP\\0A.WP", kA, SaveKind::Remove);
       },
       {"WP\\0A.WP"}, {{Kind::RemoveLine, "wp\\0a.wp", kA}}},
      {"an exact line removed, then the next one sees it gone",
       [](BoardWriter& w) {
         w.removeExactLine("WP\\0L.WP", kC);
         w.removeExactLine("WP\\0L.WP", kC);
       },
       {"WP\\0L.WP"}, {{Kind::RemoveLine, "WP\\0L.WP", kC}}},
      {"reports appended, one of them new",
       [](BoardWriter& w) {
         w.appendReport("VARNEL.REJ", kA);
         w.appendReport("FIND.NOT", kC);
         w.appendReport("FIND.NOT", kA);
       },
       {"VARNEL.REJ", "FIND.NOT"},
       {{Kind::Append, "VARNEL.REJ", kA}, {Kind::Append, "FIND.NOT", kC}, {Kind::Append, "FIND.NOT", kA}}},
      {"files replaced, created and removed",
       [](BoardWriter& w) {
         w.replaceFile("WP\\0L.WP", kB);
         // This file exists, so the call changes nothing and is not recorded, and neither is the
         // removal of the missing WP\0Z.WP below.
         w.createFile("WP\\0A.WP");
         w.createFile("HLOOKUP.TXT");
         w.removeFile("WP\\0A.WP");
         w.removeFile("WP\\0Z.WP");
       },
       {"WP\\0L.WP", "WP\\0A.WP", "HLOOKUP.TXT"},
       {{Kind::Replace, "WP\\0L.WP", kB}, {Kind::Create, "HLOOKUP.TXT", ""}, {Kind::Remove, "WP\\0A.WP", ""}}},
      {"a batch with its appended bytes",
       [](BoardWriter& w) {
         std::vector<BoardWriter::Replacement> batch;
         for (const char* path : {"WP\\0A.WP", "WP\\0L.WP"}) {
           FileStamp asRead;
           // The stamp must come from the same read as the content it goes with, since the real
           // writer compares it with the file before replacing it. Both files are on the starting
           // board, so there is a value to take.
           const std::optional<std::string> now = w.read(path, &asRead);
           batch.push_back({path, *now + kB, asRead, "dupe\r\n"});
         }
         EXPECT_EQ(w.replaceTogether({}, "WPDUPE.DAT"), std::vector<std::string>{});
         w.replaceTogether(std::move(batch), "WPDUPE.DAT");
       },
       {"WP\\0A.WP", "WP\\0L.WP", "WPDUPE.DAT"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir realDir, dryDir;
    board(realDir);
    board(dryDir);
    // Taken once the board is laid out and before any writer exists, so whatever the dry run might
    // leave behind would show as a difference.
    const auto before = fileTree(dryDir.path());
    Files realFiles(realDir.path()), dryFiles(dryDir.path());
    FilesBoardWriter real(realFiles);
    DryRunBoardWriter dry(dryFiles);
    c.write(real);
    c.write(dry);
    EXPECT_TRUE(fileTree(dryDir.path()) == before) << "a dry run changes no byte";
    if (!c.recorded.empty()) {
      EXPECT_EQ(dry.writes(), c.recorded);
    }
    for (const std::string& path : c.paths) {
      SCOPED_TRACE(path);
      // Both sides give optionals, so a removed file has to read as missing from both writers, not
      // as empty.
      EXPECT_EQ(dry.read(path), real.read(path));
    }
  }
}

// A batch's stamps are checked: a file changed since it was read is left
// as it is and named, the others are replaced.
TEST(BoardWriter, ABatchLeavesAFileChangedSinceItWasRead) {
  TempDir dir;
  board(dir);
  Files files(dir.path());
  FilesBoardWriter w(files);
  // Each file is read with its own stamp, as the batch checks them one by one: a stale WP\0L.WP
  // does not hold back WP\0A.WP.
  FileStamp a, l;
  const std::string aText = files.readAll("WP\\0A.WP", &a);
  files.readAll("WP\\0L.WP", &l);
  dir.write("WP/0L.WP", kA + kA);  // another writer, after the read (the size differs)
  const std::vector<std::string> changed =
      w.replaceTogether({{"WP\\0A.WP", kC, a, "x\r\n"}, {"WP\\0L.WP", kC, l, "y\r\n"}}, "WPDUPE.DAT");
  EXPECT_EQ(changed, std::vector<std::string>{"WP\\0L.WP"});
  EXPECT_EQ(dir.read("WP/0A.WP"), kC);
  EXPECT_EQ(dir.read("WP/0L.WP"), kA + kA);
  // The old text differed from kC, so finding kC in the file above proves that the batch wrote it.
  EXPECT_NE(aText, kC);
}

TEST(BoardWriter, ReadingCreatesNothingAndErrorsLeaveAsDosError) {
  TempDir dir;
  board(dir);
  Files files(dir.path());
  FilesBoardWriter real(files);
  DryRunBoardWriter dry(files);
  // The casts give both pointers one type, which the braced list needs. Both writers work on the
  // same directory, so neither may create the missing file.
  for (BoardWriter* w : {static_cast<BoardWriter*>(&real), static_cast<BoardWriter*>(&dry)}) {
    EXPECT_EQ(w->read("WP\\0Q.WP"), std::nullopt);
    EXPECT_FALSE(dir.exists("WP/0Q.WP"));
    EXPECT_THROW(w->read("WP"), DosError) << "a directory is no file";
  }
  // The dry run has to be asked first: the real writer's lock creates VARNEL.LCK, and after that
  // its absence could no longer be checked.
  EXPECT_TRUE(dry.lockBoard("WP\\0A.WP") == std::nullopt);
  EXPECT_FALSE(dir.exists("WP/VARNEL.LCK")) << "a dry run takes no lock";
  // The lock returned here is a temporary released at the end of the statement; the lock file is
  // expected to be there still.
  EXPECT_FALSE(real.lockBoard("WP\\0A.WP") == std::nullopt);
  EXPECT_TRUE(dir.exists("WP/VARNEL.LCK"));
}

}  // namespace
}  // namespace wp
