// Every write path of the editor run with a failure at each of its file
// steps in turn, and against the real limits of the machine. Each run must
// end in the general error handler with the failure's number on row 24, and
// leave every file whole: each White Pages file and FIND.NOT holds either
// what it held before the run or what a run without the failure leaves, and
// no temporary file is left behind.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "editor/callbook_fill.h"
#include "editor/editor.h"
#include "editor/error_handler.h"
#include "editor/test_board.h"
#include "platform/dos_error.h"
#include "platform/fault_sweep.h"
#include "platform/real_limits.h"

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
      if (call == "N0CALL" || call == "KB0ML") {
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
    {"PARMS.ZQ", ";ZQWPAG_DIR=WP\\\r\n;WP_FILE_TYPE=L\r\nZQ_SIGN=N0HUB\r\nZQ_HIER_ADDR=#NOCAL.CA.USA.NA\r\n"},
    {"WP/5L.WP", "C~K9ALL N~ANN \r\nC~N0CALL Q~N0HUB.#NOCAL.CA.USA.NA O~910906 \r\nC~W9ELL N~ED L~NEW TOWN \r\n"},
    {"WP/9Z.WP", "C~W1XYZ O~900101 \r\n"},
    {"FIND.NOT", "C~OLD1 left by an earlier run \r\n"},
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
    Files files(dir.path());
    const auto before = snapshot((writeBoard(dir), dir));
    const Outcome clean = runSession(files, s);
    ASSERT_EQ(clean.status, 0) << s.what;
    const auto after = snapshot(dir);
    ASSERT_NE(after, before) << s.what << ": the session writes something";

    for (const auto& f : faults) {
      Outcome o;
      const std::uint64_t steps = sweepFaults(
          files, f.errnoValue,
          [&] {
            fs::remove_all(dir.file("WP"));
            fs::remove(dir.file("FIND.NOT"));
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
              EXPECT_TRUE(asBefore || asAfter || findNotGone) << name << " is neither old nor new";
              EXPECT_NE(fs::path(name).filename().string()[0], '.') << "temporary file " << name;
            }
          });
      EXPECT_GT(steps, 10u) << s.what;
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
    EXPECT_TRUE(e.path().filename() == "5L.WP" || e.path().filename() == ".filler") << e.path();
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
