// Several programs writing one board at once, through the real code and the
// real file layer, in processes of their own:
//  - writers storing and removing records (the editor's store, in child
//    processes), a sorter run again and again, and check passes, all at the
//    same time on the same few files. Afterwards every record stored last
//    is there once, every removed one is gone, the bad records the pass
//    rejects are gone, and nothing else changed;
//  - another editor storing at the one moment no check covers (a program
//    has found its file unchanged and is about to rename over it): with the
//    board lock it waits and stores afterwards, with the lock switched off
//    on purpose its record is lost, which shows what the lock prevents;
//    (the programs: the editor's store, a pass, the sorter, a merge of a
//    partner's update lines);
//  - a writer that takes no lock (the board software) rewriting a file
//    behind a program's back at each step between its read and its rename:
//    the program does its change again on the new content, and nothing of
//    either is lost.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/parms.h"
#include "common/wp_file_set.h"
#include "editor/editor_state.h"
#include "editor/maintenance_pass.h"
#include "editor/update_merge.h"
#include "common/files_board_writer.h"
#include "platform/system/dos_error.h"
#include "sorter/sorted_lines.h"
#include "sorter/sorter.h"
#include "testing/board_runs.h"
#include "testing/fault_plan.h"
#include "testing/forked_child.h"
#include "testing/scripted_platform.h"
#include "testing/temp_dir.h"
#include "testing/parms_zq.h"

namespace wp {
namespace {

namespace fs = std::filesystem;

const std::string kParms = parmsZq();
const std::string kHome = "N0HUB.#NOCAL.CA.USA.NA";
constexpr const char kLetters[] = "ABC";  // the files written: 0A.WP, 0B.WP, 0C.WP
constexpr int kWriters = 4;
constexpr int kCallsPerWriter = 6;
constexpr int kOpsPerWriter = 120;

// The settings of every Files of a run: the board lock on, or off on purpose.
class Settings : public FileFaults {
 public:
  explicit Settings(bool locking) : locking_(locking) {}
  int beforeStep(std::string_view, std::string_view) override { return 0; }
  bool boardLocking() const override { return locking_; }
  double lockWaitSeconds() const override { return 30; }

 private:
  bool locking_;
};

std::string recordLine(const std::string& call, int version) {
  return "C~" + call + " Q~" + kHome + " O~910906 N~V" + std::to_string(version) + " \r\n";
}
std::string wpPath(const std::string& call) { return "WP\\0" + call.substr(call.size() - 1) + ".WP"; }

// What one writer does: a sequence of stores and removals of its own
// callsigns, the same in the child that does it and in the parent that
// checks it.
struct Op {
  std::string call;
  int version;  // 0: remove
};
std::vector<Op> writerOps(int writer) {
  std::mt19937 rng(static_cast<unsigned>(1000 + writer));
  std::vector<Op> ops;
  for (int i = 0; i < kOpsPerWriter; ++i) {
    const int c = static_cast<int>(rng() % kCallsPerWriter);
    const std::string call = "K" + std::to_string(writer) + "W" + std::to_string(c) + kLetters[c % 3];
    ops.push_back({call, rng() % 4 == 0 ? 0 : i + 1});
  }
  return ops;
}

// The records that are there from the start and that nobody changes, and
// the bad ones (no digit in the callsign) that a pass rejects.
std::map<char, std::vector<std::string>> steadyRecords() {
  std::map<char, std::vector<std::string>> recs;
  for (const char* l = kLetters; *l; ++l)
    for (int i = 0; i < 8; ++i) recs[*l].push_back(recordLine("N" + std::to_string(i) + "STY" + *l, 1));
  return recs;
}
std::map<char, std::vector<std::string>> badRecords() {
  std::map<char, std::vector<std::string>> recs;
  for (const char* l = kLetters; *l; ++l)
    for (int i = 0; i < 3; ++i) recs[*l].push_back(recordLine(std::string("NOBAD") + char('A' + i) + *l, 1));
  return recs;
}

void writeBoard(TempDir& dir) {
  dir.write("PARMS.ZQ", kParms);
  dir.mkdir("WP");
  const auto steady = steadyRecords();
  const auto bad = badRecords();
  for (const char* l = kLetters; *l; ++l) {
    std::string text;
    for (const std::string& r : steady.at(*l)) text += r;
    for (const std::string& r : bad.at(*l)) text += r;
    dir.write(std::string("WP/0") + *l + ".WP", text);
  }
}

struct Result {
  int lost = 0;  // records missing, or there more than once, or lines that should not be
  std::vector<std::string> report;
  double seconds = 0;
};

// One run of everything at once; then the board is checked.
Result stressRun() {
  TempDir dir;
  writeBoard(dir);
  const std::string stop = dir.file("WRITERS.DONE");
  const auto t0 = std::chrono::steady_clock::now();

  std::vector<pid_t> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.push_back(inChild([&, w] {
      Settings settings(/*locking=*/true);
      Files files(dir.path(), &settings);
      for (const Op& op : writerOps(w))
        storeRecordLine(files, wpPath(op.call), op.version ? recordLine(op.call, op.version) : "C~" + op.call + " ",
                        op.version == 0 ? SaveKind::Remove : SaveKind::Store);
    }));
  }
  // The sorter and a pass, again and again until the writers are done (a
  // pass at least once from start to end).
  const pid_t sorter = inChild([&] {
    Settings settings(/*locking=*/true);
    Files files(dir.path(), &settings);
    while (!fs::exists(stop)) runSorterOnce(files);
    runSorterOnce(files);
  });
  const pid_t pass = inChild([&] {
    Settings settings(/*locking=*/true);
    Files files(dir.path(), &settings);
    do {
      runPass(files);
    } while (!fs::exists(stop));
  });

  Result result;
  for (pid_t w : writers) EXPECT_EQ(waitFor(w), 0) << "a writer failed";
  std::ofstream(stop) << "done\n";
  EXPECT_EQ(waitFor(sorter), 0) << "the sorter failed";
  EXPECT_EQ(waitFor(pass), 0) << "the pass failed";
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

  // What each file must hold now, as a set of lines, each once.
  std::map<char, std::multiset<std::string>> expected;
  for (const auto& [letter, recs] : steadyRecords())
    for (const std::string& r : recs) expected[letter].insert(r.substr(0, r.size() - 2));
  for (int w = 0; w < kWriters; ++w) {
    std::map<std::string, int> last;
    for (const Op& op : writerOps(w)) last[op.call] = op.version;
    for (const auto& [call, version] : last)
      if (version) {
        const std::string r = recordLine(call, version);
        expected[call.back()].insert(r.substr(0, r.size() - 2));
      }
  }
  for (const char* l = kLetters; *l; ++l) {
    const std::string text = dir.read(std::string("WP/0") + *l + ".WP");
    std::multiset<std::string> got;
    for (std::string_view line : splitLines(text)) got.emplace(line);
    for (const std::string& line : expected[*l]) {
      if (got.count(line) != 1) {
        ++result.lost;
        result.report.push_back(std::string(1, *l) + ": " + line + " there " + std::to_string(got.count(line)) +
                                " times");
      }
    }
    for (const std::string& line : got) {
      if (!expected[*l].count(line)) {
        ++result.lost;
        result.report.push_back(std::string(1, *l) + ": should not be there: " + line);
      }
    }
  }
  // No record ever has a twin, so the sorter moves nothing.
  const std::string dupes = dir.exists("WPDUPE.DAT") ? dir.read("WPDUPE.DAT") : "";
  for (std::string_view line : splitLines(dupes)) {
    ++result.lost;
    result.report.push_back("in WPDUPE.DAT: " + std::string(line));
  }
  for (const std::string& name : fileNamesIn(dir.file("WP"))) {
    EXPECT_NE(name[0], '.') << "left behind: " << name;
  }
  return result;
}

// The three programs that rewrite one White Pages file, as the moment tests
// run them on 0A.WP holding oneFileStart(): each with the line it takes
// away and the line it stores (or "").
struct ProgramOnOneFile {
  const char* what;
  std::function<void(Files&)> run;
  std::string changed;  // the line that must be gone, or ""
  std::string stored;   // the line that must be there once, or ""
};

std::string oneFileStart() { return recordLine("K1OLDA", 1) + recordLine("NOBADA", 1) + recordLine("K2OLDA", 1); }

// A partner's update line merged (varnel --merge-updates): K1OLDA's newer
// data, from its home BBS.
class TextSource : public ByteSource {
 public:
  explicit TextSource(std::string text) : text_(std::move(text)) {}
  std::size_t readSome(char* buf, std::size_t n) override {
    const std::size_t k = std::min(n, text_.size() - at_);
    std::memcpy(buf, text_.data() + at_, k);
    at_ += k;
    return k;
  }

 private:
  std::string text_;
  std::size_t at_ = 0;
};

void mergeUpdateLine(Files& files) {
  ScriptedPlatform pf(files);
  FilesBoardWriter writer(files);
  const ParmsConfig parms = parseParms(kParms);
  UpdateMerge merge(writer, parms, Date{2026, 12, 31}, pf);
  TextSource input("On 910907 K1OLDA/U @ " + kHome + " zip ? V2 ?\r");
  merge.mergeInput(input, "msg");
  merge.finish();
  if (merge.totals().changed != 1) throw std::runtime_error("the merge changed nothing");
}

std::vector<ProgramOnOneFile> programsOnOneFile() {
  return {
      {"a merge of update lines", [](Files& f) { mergeUpdateLine(f); }, recordLine("K1OLDA", 1),
       "C~K1OLDA Q~" + kHome + " O~910907 N~V2 \r\n"},
      {"the editor's store",
       [](Files& f) { storeRecordLine(f, "WP\\0A.WP", recordLine("K1OLDA", 2), SaveKind::Store); },
       recordLine("K1OLDA", 1), recordLine("K1OLDA", 2)},
      {"a pass removal", [](Files& f) { runPass(f); }, recordLine("NOBADA", 1), ""},
      {"the sorter", [](Files& f) { runSorterOnce(f); }, "", ""},
  };
}

TEST(ConcurrentWriters, EditorsSorterAndPassOnOneBoardLoseNoUpdate) {
  const Result r = stressRun();
  for (const std::string& line : r.report) ADD_FAILURE() << line;
  EXPECT_EQ(r.lost, 0);
  std::printf("with the board lock: %d lost updates in %.2f s\n", r.lost, r.seconds);
}

// ---- What the board lock prevents --------------------------------------------

// Another editor storing a record while a program replaces the same file.
// It runs in a thread of its own with a Files of its own, so with the lock
// on it waits for the lock the program holds, as another process would.
// ready() is set once it has stored its record or once it is about to wait
// for the lock: from then on its store can no longer come first.
class AnotherEditor {
 public:
  AnotherEditor(std::string board, bool locking) : board_(std::move(board)), settings_(locking, this) {}
  ~AnotherEditor() { join(); }

  void start() {
    thread_ = std::thread([this] {
      try {
        Files files(board_, &settings_);
        storeRecordLine(files, "WP\\0A.WP", recordLine("K3NEWA", 1), SaveKind::Store);
      } catch (const std::exception& e) {
        error_ = e.what();
      }
      setReady();
    });
  }
  // True when ready() came within the bound.
  bool waitReady() { return ready_.get_future().wait_for(std::chrono::seconds(60)) == std::future_status::ready; }
  void join() {
    if (thread_.joinable()) thread_.join();
  }
  const std::string& error() const { return error_; }

 private:
  class Steps : public Settings {
   public:
    Steps(bool locking, AnotherEditor* editor) : Settings(locking), editor_(editor) {}
    int beforeStep(std::string_view what, std::string_view) override {
      if (what == "lock") editor_->setReady();
      return 0;
    }

   private:
    AnotherEditor* editor_;
  };
  void setReady() {
    if (!readySet_.exchange(true)) ready_.set_value();
  }

  std::string board_;
  Steps settings_;
  std::thread thread_;
  std::promise<void> ready_;
  std::atomic<bool> readySet_{false};
  std::string error_;
};

// The settings of a program's run in which another editor starts its store
// at the one moment no check covers: the program has found 0A.WP still the
// file it read and is about to rename over it. The program goes on once the
// other editor is ready (see above).
class AnotherEditorAtTheRename : public Settings {
 public:
  AnotherEditorAtTheRename(bool locking, AnotherEditor& other, std::string target)
      : Settings(locking), other_(other), target_(std::move(target)) {}
  void atMoment(std::string_view what, std::string_view path) override {
    if (what != "checked before rename" || struck_ || path != target_) return;
    struck_ = true;
    other_.start();
    readyInTime_ = other_.waitReady();
  }
  bool struck() const { return struck_; }
  bool readyInTime() const { return readyInTime_; }

 private:
  AnotherEditor& other_;
  std::string target_;
  bool struck_ = false;
  bool readyInTime_ = false;
};

// With the board lock, the other editor waits until the program is done and
// then stores on its result: both changes are there. With the lock switched
// off, the same moment loses the other editor's record, which shows that it
// is the lock, and no check, that keeps it.
TEST(ConcurrentWriters, AStoreAtTheMomentOfTheRenameWaitsForTheLockAndIsLostWithoutIt) {
  const std::string start = oneFileStart();
  const std::vector<ProgramOnOneFile> programs = programsOnOneFile();
  for (const auto& p : programs) {
    for (const bool locking : {true, false}) {
      SCOPED_TRACE(std::string(p.what) + (locking ? ", with the board lock" : ", without the board lock"));
      TempDir dir;
      dir.write("PARMS.ZQ", kParms);
      dir.write("WP/0A.WP", start);
      AnotherEditor other(dir.path(), locking);
      AnotherEditorAtTheRename settings(locking, other, dir.file("WP/0A.WP"));
      {
        Files files(dir.path(), &settings);
        p.run(files);
      }
      other.join();
      ASSERT_TRUE(settings.struck()) << "the program never came to the rename";
      ASSERT_TRUE(settings.readyInTime()) << "the other editor neither stored nor waited for the lock";
      EXPECT_EQ(other.error(), "");
      const std::string now = dir.read("WP/0A.WP");
      std::multiset<std::string> lines;
      for (std::string_view l : splitLines(now)) lines.emplace(l);
      const auto count = [&](const std::string& line) { return lines.count(line.substr(0, line.size() - 2)); };
      EXPECT_EQ(count(recordLine("K3NEWA", 1)), locking ? 1u : 0u)
          << (locking ? "the other editor's record is stored after the program: " : "the update is lost: ") << now;
      EXPECT_EQ(count(recordLine("K2OLDA", 1)), 1u) << now;
      if (!p.changed.empty()) {
        EXPECT_EQ(count(p.changed), 0u) << "the program's change is done: " << now;
      }
      if (!p.stored.empty()) {
        EXPECT_EQ(count(p.stored), 1u) << now;
      }
    }
  }
}

// ---- A writer that takes no lock ---------------------------------------------

// At the chosen step of a program's write, rewrites the file as the board
// software would (a new file renamed over it), adding one record; or, with
// `removes`, deletes it.
class RewriterBehindTheBack : public FaultPlan {
 public:
  RewriterBehindTheBack(std::string target, std::uint64_t atStep, bool removes = false)
      : target_(std::move(target)), atStep_(atStep), removes_(removes) {}
  int beforeStep(std::string_view what, std::string_view path) override {
    const int e = FaultPlan::beforeStep(what, path);
    if (steps() == atStep_ && !done_ && removes_) {
      done_ = true;
      fs::remove(target_);
    } else if (steps() == atStep_ && !done_) {
      done_ = true;
      std::ifstream in(target_, std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(in)), {});
      text += kBoardRecord;
      const std::string tmp = target_ + ".board";
      std::ofstream(tmp, std::ios::binary) << text;
      fs::rename(tmp, target_);
    }
    return e;
  }
  bool struck() const { return done_; }
  static constexpr const char* kBoardRecord = "C~W9NEWA Q~W9BBS.#NOCAL.CA.USA.NA N~BOARD \r\n";

 private:
  std::string target_;
  std::uint64_t atStep_;
  bool removes_;
  bool done_ = false;
};

TEST(UnlockedWriter, AFileRewrittenBetweenReadAndRenameIsChangedAgainNothingLost) {
  const std::string start = oneFileStart();
  const std::vector<ProgramOnOneFile> programs = programsOnOneFile();
  for (const auto& p : programs) {
    // The steps of the program's run, counted once.
    std::uint64_t steps = 0;
    {
      TempDir dir;
      dir.write("PARMS.ZQ", kParms);
      dir.write("WP/0A.WP", start);
      FaultPlan count;
      Files files(dir.path(), &count);
      p.run(files);
      steps = count.steps();
    }
    int struck = 0;
    for (std::uint64_t at = 1; at <= steps; ++at) {
      SCOPED_TRACE(std::string(p.what) + ", rewritten at step " + std::to_string(at) + " of " +
                   std::to_string(steps));
      TempDir dir;
      dir.write("PARMS.ZQ", kParms);
      dir.write("WP/0A.WP", start);
      RewriterBehindTheBack board(dir.file("WP/0A.WP"), at);
      Files files(dir.path(), &board);
      p.run(files);
      if (!board.struck()) continue;
      ++struck;
      const std::string now = dir.read("WP/0A.WP");
      std::multiset<std::string> lines;
      for (std::string_view l : splitLines(now)) lines.emplace(l);
      const auto count = [&](const std::string& line) { return lines.count(line.substr(0, line.size() - 2)); };
      EXPECT_EQ(count(RewriterBehindTheBack::kBoardRecord), 1u) << "the board software's record is kept: " << now;
      EXPECT_EQ(count(recordLine("K2OLDA", 1)), 1u) << now;
      if (!p.changed.empty()) {
        EXPECT_EQ(count(p.changed), 0u) << "the program's change is done: " << now;
      }
      if (!p.stored.empty()) {
        EXPECT_EQ(count(p.stored), 1u) << now;
      }
      if (std::string(p.what) == "the sorter") {
        EXPECT_EQ(now, sortedCopy(now)) << "sorted, with the new record";
      }
    }
    EXPECT_GT(struck, 3) << p.what;
  }
}

// Counts the steps and notes the first read of a file.
class FirstRead : public FaultPlan {
 public:
  explicit FirstRead(std::string target) : target_(std::move(target)) {}
  int beforeStep(std::string_view what, std::string_view path) override {
    const int e = FaultPlan::beforeStep(what, path);
    if (readAt_ == 0 && what == "read" && path == target_) readAt_ = steps();
    return e;
  }
  std::uint64_t readAt() const { return readAt_; }

 private:
  std::string target_;
  std::uint64_t readAt_ = 0;
};

// A file the board software removes once the sorter has read it is a file
// that is gone, as one missing from the start: the run goes on, and leaves
// nothing behind.
TEST(UnlockedWriter, AFileRemovedAfterTheSorterReadItEndsNoRun) {
  const std::string start = recordLine("K2OLDA", 1) + recordLine("K1OLDA", 1);
  std::uint64_t steps = 0, readAt = 0;
  {
    TempDir dir;
    dir.write("PARMS.ZQ", kParms);
    dir.write("WP/0A.WP", start);
    FirstRead count(dir.file("WP/0A.WP"));
    Files files(dir.path(), &count);
    runSorterOnce(files);
    steps = count.steps();
    readAt = count.readAt();
  }
  ASSERT_GT(readAt, 0u);
  for (std::uint64_t at = readAt + 1; at <= steps; ++at) {
    SCOPED_TRACE("removed at step " + std::to_string(at) + " of " + std::to_string(steps));
    TempDir dir;
    dir.write("PARMS.ZQ", kParms);
    dir.write("WP/0A.WP", start);
    RewriterBehindTheBack board(dir.file("WP/0A.WP"), at, /*removes=*/true);
    Files files(dir.path(), &board);
    EXPECT_NO_THROW(runSorterOnce(files));
    if (fs::exists(dir.file("WP/0A.WP"))) {
      EXPECT_EQ(dir.read("WP/0A.WP"), sortedCopy(start));
    }
    for (const auto& e : fs::directory_iterator(dir.file("WP")))
      EXPECT_NE(e.path().filename().string()[0], '.') << "left behind: " << e.path();
  }
}

}  // namespace
}  // namespace wp
