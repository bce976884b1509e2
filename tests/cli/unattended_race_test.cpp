// An unattended check pass and an editor session storing records on the
// same board at the same time lose nothing. The race is made to happen at
// every step of the pass in turn (the fault seam): at that step the editor
// stores a new record and a changed one. Where the pass holds the board
// lock the editor's store is refused at once (as a second editor's would
// wait) and leaves nothing changed; everywhere else it lands between the
// pass's own steps, and the pass neither loses it nor keeps a bad record.

#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "common/wp_file_set.h"
#include "sorter/sorted_lines.h"
#include "editor/unattended_pass.h"
#include "platform/system/dos_error.h"
#include "platform/unattended_platform.h"
#include "testing/fault_plan.h"
#include "tests/cli/cli_support.h"

namespace wp::cli_test {
namespace {

const std::string kParms = ";ZQWPAG_DIR=WP\\\r\n;WP_FILE_TYPE=S\r\nZQ_SIGN=N0HUB\r\n";
const std::string kHome = "N0HUB.#NOCAL.CA.USA.NA";

std::string record(const std::string& call, const std::string& name) {
  return "C~" + call + " Q~" + kHome + " O~910906 N~" + name + " ";
}

// The editor's session: its own Files, which does not wait for the lock.
class NoWait : public FileFaults {
 public:
  int beforeStep(std::string_view, std::string_view) override { return 0; }
  double lockWaitSeconds() const override { return 0; }
};

class EditorAtStep : public FaultPlan {
 public:
  EditorAtStep(std::string board, std::uint64_t at) : board_(std::move(board)), at_(at) {}
  int beforeStep(std::string_view what, std::string_view path) override {
    const int e = FaultPlan::beforeStep(what, path);
    if (steps() != at_ || struck_) return e;
    struck_ = true;
    NoWait settings;
    Files editor(board_, &settings);
    try {
      storeRecordLine(editor, "WP\\0A.WP", record("K9NEWA", "NEW") + "\r\n", SaveKind::Store);
      storeRecordLine(editor, "WP\\0A.WP", record("N2STYA", "CHANGED") + "\r\n", SaveKind::Store);
      stored_ = true;
    } catch (const DosError& err) {
      EXPECT_EQ(err.number(), 70) << "only the held board lock refuses the editor";
    }
    return e;
  }
  bool struck() const { return struck_; }
  bool stored() const { return stored_; }

 private:
  std::string board_;
  std::uint64_t at_;
  bool struck_ = false;
  bool stored_ = false;
};

const std::vector<std::string> kGood = {record("N1STYA", "ONE"), record("N2STYA", "TWO"), record("N3STYA", "THREE")};
const std::vector<std::string> kBad = {record("NOBADA", "BAD"), record("NOBADB", "BAD")};

void writeBoard(TempDir& dir) {
  dir.write("PARMS.ZQ", kParms);
  dir.write("WP/0A.WP", kGood[0] + "\r\n" + kBad[0] + "\r\n" + kGood[1] + "\r\n" + kBad[1] + "\r\n" + kGood[2] + "\r\n");
}

int runPass(Files& files) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  UnattendedPlatform pf(files, out, err);
  PassRequest request;
  const int status = runPassRequest(pf, request);
  std::fclose(out);
  std::fclose(err);
  return status;
}

TEST(UnattendedRace, APassBesideAnEditorStoringRecordsLosesNothing) {
  std::uint64_t steps = 0;
  {
    TempDir dir;
    writeBoard(dir);
    FaultPlan count;
    Files files(dir.path(), &count);
    ASSERT_EQ(runPass(files), 0);
    steps = count.steps();
  }
  int stored = 0, refused = 0;
  for (std::uint64_t at = 1; at <= steps; ++at) {
    SCOPED_TRACE("the editor stores at step " + std::to_string(at) + " of " + std::to_string(steps));
    TempDir dir;
    writeBoard(dir);
    EditorAtStep plan(dir.path(), at);
    Files files(dir.path(), &plan);
    ASSERT_EQ(runPass(files), 0);
    ASSERT_TRUE(plan.struck());
    (plan.stored() ? stored : refused)++;
    const std::string text = dir.read("WP/0A.WP");
    std::multiset<std::string> lines;
    for (std::string_view l : splitLines(text)) lines.emplace(l);
    EXPECT_EQ(lines.count(kGood[0]), 1u) << text;
    EXPECT_EQ(lines.count(kGood[2]), 1u) << text;
    if (plan.stored()) {
      EXPECT_EQ(lines.count(record("K9NEWA", "NEW")), 1u) << "the editor's new record is kept: " << text;
      EXPECT_EQ(lines.count(record("N2STYA", "CHANGED")), 1u) << "the editor's change is kept: " << text;
      EXPECT_EQ(lines.count(kGood[1]), 0u) << text;
    } else {
      EXPECT_EQ(lines.count(kGood[1]), 1u) << text;
    }
    for (const std::string& bad : kBad) EXPECT_EQ(lines.count(bad), 0u) << "rejected: " << text;
    // Each logged once, as its line stood (its CR kept), with a CR LF.
    EXPECT_EQ(dir.read("VARNEL.REJ"), kBad[0] + "\r\r\n" + kBad[1] + "\r\r\n");
  }
  EXPECT_GT(stored, 3) << "the editor stored between the pass's steps";
  EXPECT_GT(refused, 0) << "and was held off while the pass held the lock";
}

}  // namespace
}  // namespace wp::cli_test
