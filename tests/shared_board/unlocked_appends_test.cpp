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
#include "testing/board_runs.h"
#include "testing/fault_plan.h"
#include "testing/forked_child.h"
#include "testing/scripted_platform.h"
#include "testing/temp_dir.h"

namespace wp {
namespace {

namespace fs = std::filesystem;

const std::string kParms = parmsZq();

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
          if (!p.gone.empty()) {
            EXPECT_EQ(count(p.gone), 0u) << "the program's change is done: " << now;
          }
          if (!p.stored.empty()) {
            EXPECT_EQ(count(p.stored), 1u) << now;
          }
        }
      }
      EXPECT_GT(struck, 3) << p.what;
    }
  }
}

// ---- The soak ------------------------------------------------------------

constexpr const char kLetters[] = "ABC";  // the files: 0A.WP, 0B.WP, 0C.WP
constexpr int kEditors = 2;
constexpr int kEditorRecords = 100;
constexpr int kWriterRecords = 4000;
// The pace of a busy board: the board software appends a record, pauses
// 0.2 ms, appends the next; each editor pauses 5 ms between its stores; the
// sorter and the pass run without pause. (Counts are asserted, never times: a slow
// machine stretches the run, it does not change what is checked.)
constexpr useconds_t kWriterPauseUs = 200;
constexpr useconds_t kEditorPauseUs = 5000;

// A callsign of its own for every record: a prefix, a number in letters,
// and the letter of its file.
std::string callOf(const std::string& prefix, int n, char letter) {
  std::string call = prefix;
  for (int i = 0; i < 3; ++i, n /= 26) call += static_cast<char>('A' + n % 26);
  return call + letter;
}
std::string wpFile(char letter) { return std::string("WP/0") + letter + ".WP"; }

class Locked : public FileFaults {
 public:
  int beforeStep(std::string_view, std::string_view) override { return 0; }
  double lockWaitSeconds() const override { return 60; }
};

struct SoakFigures {
  int writerLost = 0;
  int editorLost = 0;
  int damaged = 0;
  int doubled = 0;
};

SoakFigures soak(bool linked) {
  TempDir dir;
  dir.write("PARMS.ZQ", kParms);
  for (const char* l = kLetters; *l; ++l) {
    dir.write(wpFile(*l), recordLine(callOf("N1S", 0, *l)) + recordLine(callOf("N1S", 1, *l)));
    if (linked) {
      dir.mkdir("links");
      fs::create_hard_link(dir.file(wpFile(*l)), dir.file(std::string("links/0") + *l + ".LNK"));
    }
  }
  const std::string stop = dir.file("SOAK.DONE");
  std::vector<pid_t> done;  // the children that end by themselves
  done.push_back(inChild([&] {
    // The board software: one record at a time, no lock.
    for (int n = 0; n < kWriterRecords; ++n) {
      const char letter = kLetters[n % 3];
      appendRecord(dir.file(wpFile(letter)), recordLine(callOf("W9", n, letter)));
      ::usleep(kWriterPauseUs);
    }
  }));
  for (int e = 0; e < kEditors; ++e) {
    done.push_back(inChild([&, e] {
      Locked locked;
      Files files(dir.path(), &locked);
      for (int n = 0; n < kEditorRecords; ++n) {
        const char letter = kLetters[n % 3];
        storeRecordLine(files, std::string("WP\\0") + letter + ".WP",
                        recordLine(callOf("K" + std::to_string(e + 1) + "E", n, letter)), SaveKind::Store);
        ::usleep(kEditorPauseUs);
      }
    }));
  }
  std::vector<pid_t> loops;
  for (const auto& program : {std::function<void(Files&)>(runSorterOnce), std::function<void(Files&)>(runPass)}) {
    loops.push_back(inChild([&] {
      Locked locked;
      Files files(dir.path(), &locked);
      while (!fs::exists(stop)) program(files);
    }));
  }
  for (pid_t pid : done) EXPECT_EQ(waitFor(pid), 0);
  std::FILE* f = std::fopen(stop.c_str(), "w");
  if (f) std::fclose(f);
  for (pid_t pid : loops) EXPECT_EQ(waitFor(pid), 0);

  std::string all;
  for (const char* l = kLetters; *l; ++l) all += dir.read(wpFile(*l));
  const std::multiset<std::string> lines = linesOf(all);
  SoakFigures figures;
  figures.damaged = damagedLines(all);
  const auto present = [&](const std::string& line) { return lines.count(line.substr(0, line.size() - 2)); };
  for (int n = 0; n < kWriterRecords; ++n) {
    const std::size_t c = present(recordLine(callOf("W9", n, kLetters[n % 3])));
    if (c == 0) ++figures.writerLost;
    if (c > 1) ++figures.doubled;
  }
  for (int e = 0; e < kEditors; ++e)
    for (int n = 0; n < kEditorRecords; ++n)
      if (present(recordLine(callOf("K" + std::to_string(e + 1) + "E", n, kLetters[n % 3]))) != 1)
        ++figures.editorLost;
  return figures;
}

// Bounded by the number of records, not by time; asserts counts only.
TEST(UnlockedAppends, SoakWithEditorsSorterAndPassLosesAlmostNothingOfTheWriterAndNothingOfTheirs) {
  for (const bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "in place (hard-linked files)" : "by rename");
    const SoakFigures f = soak(linked);
    std::printf("soak %s: writer without the lock lost %d of %d records, %d doubled; locked editors lost %d of %d;"
                " %d damaged lines\n",
                linked ? "in place" : "by rename", f.writerLost, kWriterRecords, f.doubled, f.editorLost,
                kEditors * kEditorRecords, f.damaged);
    EXPECT_LE(f.writerLost * 10000, kWriterRecords * 5) << "at most 0.05% of the writer's records lost";
    EXPECT_EQ(f.editorLost, 0);
    EXPECT_EQ(f.damaged, 0);
  }
}

}  // namespace
}  // namespace wp
