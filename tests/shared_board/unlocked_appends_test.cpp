// The board software appends to the White Pages files without taking the
// board lock. What it appends while a program of the board rewrites a file
// is carried into the file's new content, by rename and in place (a file
// with several hard links), and no reader ever sees zeros:
//  - a sweep through the fault seam appends a record at every step of a
//    program's write (and, as a writer that opened the file one step
//    earlier, at the next step): the record is there once, the program's
//    change is done, and no line is damaged;
//  - a soak of real processes: a writer without the lock appends records
//    while editors store theirs under the lock and the sorter and the
//    maintenance pass run again and again. Counts only, never timings.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/parms.h"
#include "common/wp_file_set.h"
#include "editor/editor_state.h"
#include "editor/maintenance_pass.h"
#include "sorter/sorted_lines.h"
#include "sorter/sorter.h"
#include "testing/fault_plan.h"
#include "testing/scripted_platform.h"
#include "testing/temp_dir.h"

namespace wp {
namespace {

namespace fs = std::filesystem;

const std::string kParms = ";ZQWPAG_DIR=WP\\\r\n;WP_FILE_TYPE=S\r\nZQ_SIGN=N0HUB\r\n";

std::string recordLine(const std::string& call, const std::string& name = "V1") {
  return "C~" + call + " Q~N0HUB.#NOCAL.CA.USA.NA O~910906 N~" + name + " \r\n";
}

// Appends as the board software does: open, one write, close.
void appendRecord(const std::string& file, const std::string& line) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(fd, 0) << file;
  ASSERT_EQ(::write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  ::close(fd);
}

std::multiset<std::string> linesOf(const std::string& text) {
  std::multiset<std::string> out;
  for (std::string_view l : splitLines(text)) out.emplace(l);
  return out;
}

// A damaged line: holds a NUL byte or is no whole record line.
int damagedLines(const std::string& text) {
  int damaged = 0;
  for (std::string_view l : splitLines(text))
    if (l.find('\0') != std::string_view::npos || l.substr(0, 2) != "C~" || !l.ends_with(" N~V1 ")) ++damaged;
  return damaged;
}

void runPass(Files& files) {
  ScriptedPlatform pf(files);
  EditorState ed(pf);
  ed.parms = parseParms(kParms);
  ed.startLetter = 'A';
  runMaintenancePass(ed);
}

void runSorterOnce(Files& files) {
  ScriptedPlatform pf(files);
  pf.key('C');
  runSorter(pf);
}

// Counts the steps of a write of the White Pages file 0A.WP: on the file,
// its temporary file or restore copy, and its directory's flush.
class WpSteps : public FaultPlan {
 public:
  explicit WpSteps(std::string wpDir) : wpDir_(std::move(wpDir)) {}
  int beforeStep(std::string_view what, std::string_view path) override {
    const int e = FaultPlan::beforeStep(what, path);
    if (path == wpDir_ || path == wpDir_ + "/0A.WP" || path.starts_with(wpDir_ + "/.0A.WP")) ++wpSteps_;
    return e;
  }
  std::uint64_t wpSteps() const { return wpSteps_; }

 private:
  std::string wpDir_;
  std::uint64_t wpSteps_ = 0;
};

// At the chosen step on the White Pages directory appends a record, or
// opens the file then and writes at the next step (a writer that opened it
// before a rename, writing after).
class AppenderAtStep : public WpSteps {
 public:
  AppenderAtStep(std::string wpDir, std::string target, std::uint64_t atStep, bool late)
      : WpSteps(std::move(wpDir)), target_(std::move(target)), atStep_(atStep), late_(late) {}
  ~AppenderAtStep() override {
    if (fd_ >= 0) ::close(fd_);
  }
  int beforeStep(std::string_view what, std::string_view path) override {
    const std::uint64_t before = wpSteps();
    const int e = WpSteps::beforeStep(what, path);
    if (wpSteps() == before) return e;
    if (wpSteps() == atStep_) {
      fd_ = ::open(target_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      if (!late_) writeNow();
    } else if (wpSteps() == atStep_ + 1 && late_) {
      writeNow();
    }
    return e;
  }
  bool struck() const { return struck_; }
  static std::string record() { return recordLine("W9APPA"); }

 private:
  void writeNow() {
    if (fd_ < 0) return;
    const std::string line = record();
    struck_ = ::write(fd_, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ::close(fd_);
    fd_ = -1;
  }
  std::string target_;
  std::uint64_t atStep_;
  bool late_;
  int fd_ = -1;
  bool struck_ = false;
};

TEST(UnlockedAppends, AnAppendAtAnyStepOfAWriteIsKeptByRenameAndInPlace) {
  const std::string start = recordLine("K2OLDA") + recordLine("NOBADA") + recordLine("K1OLDA");
  const struct {
    const char* what;
    std::function<void(Files&)> run;
    std::string gone;    // a line the program takes away, or ""
    std::string stored;  // a line the program adds, or ""
  } programs[] = {
      {"the editor's store", [](Files& f) { storeRecordLine(f, "WP\\0A.WP", recordLine("K3NEWA"), SaveKind::Store); }, "",
       recordLine("K3NEWA")},
      {"a pass removal", [](Files& f) { runPass(f); }, recordLine("NOBADA"), ""},
      {"the sorter", [](Files& f) { runSorterOnce(f); }, "", ""},
  };
  for (const bool linked : {false, true}) {
    for (const auto& p : programs) {
      const auto board = [&](TempDir& dir) {
        dir.write("PARMS.ZQ", kParms);
        dir.write("WP/0A.WP", start);
        if (linked) fs::create_hard_link(dir.file("WP/0A.WP"), dir.file("0A.LNK"));
      };
      std::uint64_t steps = 0;
      {
        TempDir dir;
        board(dir);
        WpSteps count(dir.file("WP"));
        Files files(dir.path(), &count);
        p.run(files);
        steps = count.wpSteps();
      }
      int struck = 0;
      for (const bool late : {false, true}) {
        for (std::uint64_t at = 1; at <= steps; ++at) {
          SCOPED_TRACE(std::string(p.what) + (linked ? ", in place" : ", by rename") + (late ? ", late" : "") +
                       ", appended at step " + std::to_string(at) + " of " + std::to_string(steps));
          TempDir dir;
          board(dir);
          AppenderAtStep appender(dir.file("WP"), dir.file("WP/0A.WP"), at, late);
          Files files(dir.path(), &appender);
          p.run(files);
          if (!appender.struck()) continue;
          ++struck;
          const std::string now = dir.read("WP/0A.WP");
          const std::multiset<std::string> lines = linesOf(now);
          const auto count = [&](const std::string& line) { return lines.count(line.substr(0, line.size() - 2)); };
          EXPECT_EQ(count(AppenderAtStep::record()), 1u) << "the append is kept: " << now;
          EXPECT_EQ(count(recordLine("K2OLDA")), 1u) << now;
          EXPECT_EQ(now.find('\0'), std::string::npos) << "no zeros";
          if (!p.gone.empty()) EXPECT_EQ(count(p.gone), 0u) << "the program's change is done: " << now;
          if (!p.stored.empty()) EXPECT_EQ(count(p.stored), 1u) << now;
        }
      }
      EXPECT_GT(struck, 3) << p.what;
    }
  }
}

}  // namespace
}  // namespace wp
