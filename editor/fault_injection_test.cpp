// Every write path of the editor run with a failure at each of its file
// steps in turn, and against the real limits of the machine: saving,
// deleting and adding a record, the callbook fill and its FIND.NOT, the
// reject viewer's removal of a short VARNEL.REJ, and the maintenance passes
// (rejection then removal, repair from the lookup file, fill, date purge,
// filter, home BBS change). Each run must end in the general error handler
// with the failure's number on row 24 (or, for a step the pass skips by its
// own rule, go on), and lose no record and cut no file short.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "editor/callbook_fill.h"
#include "editor/editor.h"
#include "editor/error_handler.h"
#include "testing/test_board.h"
#include "platform/system/dos_error.h"
#include "testing/expect_no_record_lost.h"
#include "testing/fault_sweep.h"
#include "testing/real_limits.h"
#include "testing/parms_zq.h"

namespace wp {
namespace {

namespace fs = std::filesystem;

// The scripted platform with a callbook answering in the process itself (no
// socket, no thread): identifier 99h, one entry.
class CallbookPlatform : public ScriptedPlatform {
 public:
  using ScriptedPlatform::ScriptedPlatform;
  void multiplex(Registers& regs, std::string_view request, std::string* reply) override {
    if ((regs.ax >> 8) != 0x99) return;
    if ((regs.ax & 0xFF) == 0x00) {
      regs.ax = 0x9901;
    } else if ((regs.ax & 0xFF) == 0x01 && reply && request.size() > 6) {
      const std::string_view call = request.substr(6, request.find(' ', 6) - 6);
      if (call == "N0CALL" || call == "KB0ML" || call == "W1FILA") {
        reply->replace(1, call.size() + 1, std::string(call) + '\0');
        reply->replace(70, 4, std::string("JOE") + '\0');
        reply->replace(120, 12, std::string("SPRINGFIELD") + '\0');
        reply->replace(141, 3, std::string("IL") + '\0');
        reply->replace(144, 6, std::string("62701") + '\0');
      }
    }
  }
};

const std::map<std::string, std::string> kBoard = {
    {"PARMS.ZQ", parmsZq({.fileType = 'L', .hierAddr = "#NOCAL.CA.USA.NA"})},
    {"WP/5L.WP", "C~K9ALL N~ANN \r\nC~N0CALL Q~N0HUB.#NOCAL.CA.USA.NA O~910906 \r\nC~W9ELL N~ED L~NEW TOWN \r\n"},
    {"WP/9Z.WP", "C~W1XYZ O~900101 \r\n"},
    {"FIND.NOT", "C~OLD1 left by an earlier run \r\n"},
    {"VARNEL.REJ", "C~X \r\r\n"},  // too short to show: the viewer deletes it
};

struct Session {
  const char* what;
  std::function<void(ScriptedPlatform&)> script;
};

const Session kSessions[] = {
    {"save an edited record", [](ScriptedPlatform& p) { p.keys("E").line("n0call").keys("5").line("FRED").keys("SSQ"); }},
    {"delete a record", [](ScriptedPlatform& p) { p.keys("E").line("N0CALL").keys("DSQ"); }},
    {"add a record filled from the callbook", [](ScriptedPlatform& p) { p.keys("A").line("KB0ML").keys("SSQ"); }},
    {"fill blanks from the callbook, then save", [](ScriptedPlatform& p) { p.keys("E").line("N0CALL").keys("CSSQ"); }},
    {"no name in the callbook: FIND.NOT, then save",
     [](ScriptedPlatform& p) { p.keys("E").line("W1XYZ").keys("CSSQ"); }},
    {"the reject viewer deletes a reject file too short to show", [](ScriptedPlatform& p) { p.keys("CRQQ"); }},
};

void writeBoard(TempDir& dir) {
  for (const auto& [name, text] : kBoard) dir.write(name, text);
}

// Every regular file of the board (relative names) with its bytes; a file
// missing is absent from the map.
std::map<std::string, std::string> snapshot(const TempDir& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
    if (!e.is_regular_file()) continue;
    const std::string rel = fs::relative(e.path(), dir.path()).string();
    files[rel] = dir.read(rel);
  }
  return files;
}

struct Outcome {
  int status = -1;
  std::string row24;
  bool bellLast = false;
};

Outcome runSession(Files& files, const Session& s) {
  CallbookPlatform pf(files);
  s.script(pf);
  Outcome o;
  o.status = runEditor(pf);
  o.row24 = pf.screen().rowTrimmed(24);
  o.bellLast = !pf.tones().empty() && pf.tones().back() == ToneEvent{0, 0};
  return o;
}

std::string errorRow(int number) { return "*** Tesmar *** ERROR # > " + std::to_string(number); }

TEST(EditorFaults, EveryStepOfEveryWritePathFailsCleanly) {
  const struct {
    int errnoValue;
    int number;
  } faults[] = {{ENOSPC, err::kDiskFull}, {EIO, err::kDeviceIoError}, {EACCES, err::kPermissionDenied}};
  for (const Session& s : kSessions) {
    TempDir dir;
    FaultPlan plan;
    Files files(dir.path(), &plan);
    const auto before = snapshot((writeBoard(dir), dir));
    const Outcome clean = runSession(files, s);
    ASSERT_EQ(clean.status, 0) << s.what;
    const auto after = snapshot(dir);
    ASSERT_NE(after, before) << s.what << ": the session writes something";

    for (const auto& f : faults) {
      Outcome o;
      const std::uint64_t steps = sweepFaults(
          plan, f.errnoValue,
          [&] {
            fs::remove_all(dir.file("WP"));
            fs::remove(dir.file("FIND.NOT"));
            fs::remove(dir.file("VARNEL.REJ"));
            writeBoard(dir);
          },
          [&] { o = runSession(files, s); },
          [&](const FaultRun& run) {
            SCOPED_TRACE(std::string(s.what) + ", errno " + std::to_string(f.errnoValue) + ", step " +
                         std::to_string(run.step) + " of " + std::to_string(run.steps));
            EXPECT_TRUE(run.struck);
            EXPECT_EQ(o.status, kErrorExitStatus);
            EXPECT_EQ(o.row24, errorRow(f.number));
            EXPECT_TRUE(o.bellLast);
            // Every file whole: as before, or as the run without a fault
            // left it (a fault after a replace made it durable).
            const auto now = snapshot(dir);
            std::set<std::string> names;
            for (const auto& m : {before, after, now})
              for (const auto& [name, text] : m) names.insert(name);
            for (const std::string& name : names) {
              const auto was = before.find(name);
              const auto will = after.find(name);
              const auto is = now.find(name);
              const bool asBefore = (is == now.end()) == (was == before.end()) && (is == now.end() || is->second == was->second);
              const bool asAfter = (is == now.end()) == (will == after.end()) && (is == now.end() || is->second == will->second);
              // FIND.NOT is removed at start-up and then appended to: in
              // between it may be missing, or empty when the append that
              // creates it was taken back.
              const bool findNotGone = name == kFindNotFileName && (is == now.end() || is->second.empty());
              // The board's lock file holds no data: made at the first
              // lock, its line written once the lock is held.
              const bool lockFile = fs::path(name).filename() == kBoardLockName;
              EXPECT_TRUE(asBefore || asAfter || findNotGone || lockFile) << name << " is neither old nor new";
              EXPECT_NE(fs::path(name).filename().string()[0], '.') << "temporary file " << name;
            }
          });
      EXPECT_GT(steps, 10u) << s.what;
    }
  }
}

// ---- The maintenance pass ---------------------------------------------------
//
// A pass writes many times (each rejection appends to VARNEL.REJ, then
// removes the line; each repair, fill and home BBS change stores the record
// at once), so a file may stand between two of its changes when the failure
// strikes. The check is by record: every record of the board is in its White
// Pages file, as it was or as the pass without a failure left it, or in
// VARNEL.REJ, or in both; every line of every file is such a line, whole;
// VARNEL.REJ holds only whole entries of the run without a failure. A failure
// on a step the pass skips by its own rule (opening a file of the set,
// reading a record afresh) ends no program; any other ends it with its
// number.

const std::map<std::string, std::string> kPassBoard = {
    {"PARMS.ZQ",
     parmsZq({.hierAddr = ".#NOCAL.CA.USA.NA", .lookupFile = "HLOOKUP.TXT"})},
    {"HLOOKUP.TXT", "N0OLD    .#OLD.CA.USA.NA\r\nN0HUB    .#NOCAL.CA.USA.NA\r\n"},
    {"WP/0A.WP",
     "C~N0CALA Q~N0HUB.#NOCAL.CA.USA.NA O~910906 N~JOE Z~12345 L~TOWN \r\n"
     "C~NOCALA Q~N0HUB.#NOCAL.CA.USA.NA O~910906 N~NODIGIT Z~1 L~T \r\n"
     "C~K1REPA Q~N0HUB O~910906 N~ANN Z~1 L~T \r\n"
     "C~W1FILA Q~N0OLD.#OLD.CA.USA.NA O~800101 \r\n"
     "C~BAD~A Q~X O~910906 \r\n"},
    {"WP/0B.WP",
     "C~N0CALB Q~N0OLD.#OLD.CA.USA.NA O~800101 N~B Z~2 L~T \r\n"
     "C~K2OKB Q~N0HUB.#NOCAL.CA.USA.NA O~920101 N~C Z~3 L~U \r\n"},
    {"WP/0C.WP", "C~K3OLDC Q~N0OLD O~800101 N~D Z~4 L~V \r\n"},
};

// Keys the pass never sees waiting: answers to its questions only.
void answers(ScriptedPlatform& p, std::string_view ks) {
  for (char c : ks) p.keyAfterLineEnds(static_cast<unsigned char>(c), std::numeric_limits<std::uint64_t>::max());
}

const Session kPassSessions[] = {
    {"check pass: rejections, a repair from the lookup file, a callbook fill",
     [](ScriptedPlatform& p) {
       p.keys("CBA");
       answers(p, "YQ");  // fill W1FILA, then quit at the main menu
     }},
    {"date purge", [](ScriptedPlatform& p) {
       p.keys("CD").line("850101").keys("Y");
       answers(p, "NQ");
     }},
    {"home BBS change", [](ScriptedPlatform& p) {
       p.keys("CH").line("N0OLD").line("N0NEW.#NEW.CA.USA.NA").keys("Y");
       answers(p, "Q");
     }},
    {"keep/delete filter", [](ScriptedPlatform& p) {
       p.keys("CFD").line("L~T").line("").line("").line("").line("").keys("Y");
       answers(p, "NQ");
     }},
};

void writePassBoard(TempDir& dir) {
  for (const auto& [name, text] : kPassBoard) dir.write(name, text);
}



TEST(EditorFaults, EveryStepOfEveryMaintenancePassFailsWithoutLosingARecord) {
  const struct {
    int errnoValue;
    int number;
  } faults[] = {{ENOSPC, err::kDiskFull}};
  for (const Session& s : kPassSessions) {
    TempDir dir;
    FaultPlan plan;
    Files files(dir.path(), &plan);
    writePassBoard(dir);
    const Outcome clean = runSession(files, s);
    ASSERT_EQ(clean.status, 0) << s.what;
    const auto after = snapshot(dir);
    const std::string cleanRejects = after.count("VARNEL.REJ") ? after.at("VARNEL.REJ") : "";
    ASSERT_NE(snapshot((writePassBoard(dir), dir)), after) << s.what << ": the pass changes the board";

    for (const auto& f : faults) {
      int reported = 0;
      Outcome o;
      sweepFaults(
          plan, f.errnoValue,
          [&] {
            fs::remove_all(dir.file("WP"));
            fs::remove(dir.file("VARNEL.REJ"));
            fs::remove(dir.file("FIND.NOT"));
            writePassBoard(dir);
          },
          [&] { o = runSession(files, s); },
          [&](const FaultRun& run) {
            SCOPED_TRACE(std::string(s.what) + ", errno " + std::to_string(f.errnoValue) + ", step " +
                         std::to_string(run.step) + " of " + std::to_string(run.steps));
            EXPECT_TRUE(run.struck);
            if (o.status != 0) {
              ++reported;
              EXPECT_EQ(o.status, kErrorExitStatus);
              EXPECT_EQ(o.row24, errorRow(f.number));
            }
            const auto now = snapshot(dir);
            const std::string rejects = now.count("VARNEL.REJ") ? now.at("VARNEL.REJ") : "";
            for (const std::string& entry : linesWithEnds(rejects))
              EXPECT_NE(cleanRejects.find(entry), std::string::npos) << "VARNEL.REJ holds " << entry;
            for (const auto& [name, text] : kPassBoard) {
              if (name.rfind("WP/", 0) != 0) continue;
              const std::string was = text;
              const std::string will = after.count(name) ? after.at(name) : "";
              const std::string is = now.count(name) ? now.at(name) : "";
              for (const std::string& line : linesWithEnds(is))
                EXPECT_TRUE(was.find(line) != std::string::npos || will.find(line) != std::string::npos)
                    << name << " holds a line of neither run: " << line;
              expectNoRecordLost(name, was, is, rejects);
            }
            for (const auto& [name, text] : now)
              EXPECT_NE(fs::path(name).filename().string()[0], '.') << "temporary file " << name;
          });
      EXPECT_GT(reported, 0) << s.what << ": some failures reach the general handler";
    }
  }
}

// ---- Real limits ------------------------------------------------------------

// A session on a real board directory; the error number read back from the
// report on row 24 (0 when the run ended normally).
int errorShown(const std::string& boardDir, const Session& s) {
  Files files(boardDir);
  const Outcome o = runSession(files, s);
  if (o.status == 0) return 0;
  const std::string head = "*** Tesmar *** ERROR # > ";
  if (o.row24.rfind(head, 0) != 0) return -1;
  return std::stoi(o.row24.substr(head.size()));
}

TEST(EditorLimits, FullDiskWhileSavingIs61AndTheFileStaysWhole) {
  TempDir dir;
  writeBoard(dir);
  // More records than the file-size limit of the fallback lets through.
  std::string many = kBoard.at("WP/5L.WP");
  for (int i = 0; many.size() < 6000; ++i) many += "C~K" + std::to_string(i) + "L N~FILLER \r\n";
  TmpfsMount disk(dir.file("WP"), 64 * 1024);
  dir.write("WP/5L.WP", many);
  std::unique_ptr<FileSizeLimit> limit;
  if (disk.available()) {
    ASSERT_TRUE(fillDisk(dir.file("WP")));
  } else {
    limit = std::make_unique<FileSizeLimit>(4096);
  }
  EXPECT_EQ(errorShown(dir.path(), kSessions[0]), err::kDiskFull);
  limit.reset();
  EXPECT_EQ(dir.read("WP/5L.WP"), many);
  for (const auto& e : fs::directory_iterator(dir.file("WP")))
    EXPECT_TRUE(e.path().filename() == "5L.WP" || e.path().filename() == ".filler" ||
                e.path().filename() == kBoardLockName)
        << e.path();
}

TEST(EditorLimits, MissingMisnamedAndReadOnlyWhitePagesDirectories) {
  const Session save = kSessions[0];
  {
    SCOPED_TRACE("missing WP directory");
    TempDir dir;
    writeBoard(dir);
    fs::remove_all(dir.file("WP"));
    EXPECT_EQ(errorShown(dir.path(), save), err::kPathNotFound);
    EXPECT_FALSE(dir.exists("WP"));
  }
  {
    SCOPED_TRACE("a WP file name that is a directory");
    TempDir dir;
    writeBoard(dir);
    fs::remove(dir.file("WP/5L.WP"));
    dir.mkdir("WP/5L.WP/inside");
    EXPECT_EQ(errorShown(dir.path(), save), err::kPathFileAccessError);
    EXPECT_TRUE(fs::is_directory(dir.file("WP/5L.WP/inside")));
  }
  {
    SCOPED_TRACE("read-only WP directory");
    TempDir dir;
    writeBoard(dir);
    TmpfsMount ro(dir.file("WP"), 64 * 1024);
    if (!ro.available()) GTEST_SKIP() << "no read-only file system to test on: " << ro.why();
    writeBoard(dir);
    const std::string old = dir.read("WP/5L.WP");
    ASSERT_TRUE(ro.makeReadOnly()) << ro.why();
    EXPECT_EQ(errorShown(dir.path(), save), err::kPermissionDenied);
    EXPECT_EQ(dir.read("WP/5L.WP"), old);
  }
}

TEST(EditorLimits, WhitePagesFileWithoutReadPermissionIs70) {
  TempDir dir;
  writeBoard(dir);
  const std::string old = dir.read("WP/5L.WP");
  for (const char* d : {"", "/WP"}) fs::permissions(dir.path() + d, fs::perms(0777));
  fs::permissions(dir.file("PARMS.ZQ"), fs::perms(0644));
  fs::permissions(dir.file("FIND.NOT"), fs::perms(0666));
  fs::permissions(dir.file("WP/5L.WP"), fs::perms(0200));
  const auto body = [&] {
    const int n = errorShown(dir.path(), kSessions[0]);
    return n < 0 ? 253 : n;  // 253: no report on row 24
  };
  const int shown = runningAsRoot() ? runAsUser("nobody", body) : body();
  if (shown == -1 && runningAsRoot()) GTEST_SKIP() << "running as root and cannot drop to user nobody";
  EXPECT_EQ(shown, err::kPermissionDenied);
  fs::permissions(dir.file("WP/5L.WP"), fs::perms(0600));
  EXPECT_EQ(dir.read("WP/5L.WP"), old);
}

}  // namespace
}  // namespace wp
