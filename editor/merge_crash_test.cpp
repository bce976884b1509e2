// A merge of partners' update lines killed with SIGKILL at every step of
// its file work loses nothing.
//
// The merge runs in a child process on the real file layer over a small
// board (with a snapshot of what was announced, so the merge appends to it
// in its batch). Killed before each of its steps in turn, it leaves every
// White Pages file exactly as it was or exactly as the whole merge makes
// it, and no record of the board is lost. The next merge of the same
// message, run to its end, gives the board the whole merge gives, and no
// temporary file the kill left survives it.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "common/files_board_writer.h"
#include "editor/update_merge.h"
#include "platform/files/byte_sources.h"
#include "testing/expect_no_record_lost.h"
#include "testing/kill_at_step.h"
#include "testing/parms_zq.h"
#include "testing/scripted_platform.h"
#include "testing/temp_dir.h"

namespace wp {
namespace {

constexpr const char kLetters[] = "ABCDE";

// The board before the merge: WP/0A.WP .. WP/0E.WP, and the message.
std::map<std::string, std::string> boardBefore() {
  std::map<std::string, std::string> files;
  std::string message;
  for (const char* l = kLetters; *l; ++l) {
    std::string text;
    for (int i = 0; i < 8; ++i) {
      const std::string call = "K" + std::to_string(i) + "OL" + *l;
      text += "C~" + call + " Q~N0HUB.#NOCAL.CA.USA.NA O~250101 N~OLD" + std::to_string(i) + " \r\n";
      if (i % 2 == 0) message += "On 261230 " + call + "/U @ K9BBS.#WI.USA.NA zip 53703 NEW Madison\r";
      message += "On 261230 K" + std::to_string(i) + "NW" + *l + " @ K9BBS.#WI zip ? Ann ?\r";
    }
    files[std::string("WP/0") + *l + ".WP"] = text;
  }
  files["msg.txt"] = message;
  files["WPSENT.DAT"] = "";
  return files;
}

void writeBoard(TempDir& dir) {
  dir.write("PARMS.ZQ", parmsZq());
  dir.mkdir("WP");
  for (const auto& [name, text] : boardBefore()) dir.write(name, text);
}

RunOnFiles mergeOn(const std::string& boardDir) {
  return [boardDir](FileFaults* faults) {
    Files files(boardDir, faults);
    ScriptedPlatform pf(files);
    FilesBoardWriter writer(files);
    const ParmsConfig parms = parseParms(parmsZq());
    FileSource input(files, "msg.txt");
    UpdateMerge merge(writer, parms, Date{2026, 12, 31}, pf);
    merge.mergeInput(input, "msg.txt");
    merge.finish();
    return merge.totals().added + merge.totals().changed + merge.totals().known == 60 ? 0 : 3;
  };
}

TEST(MergeCrash, KilledAtEveryStepEachFileIsOldOrNewAndNoRecordIsLost) {
  std::map<std::string, std::string> after;
  std::uint64_t steps = 0;
  {
    TempDir dir;
    writeBoard(dir);
    const ChildRun whole = runInChild(mergeOn(dir.path()));
    ASSERT_EQ(whole.status, 0);
    steps = whole.steps;
    for (const char* l = kLetters; *l; ++l) after[std::string("WP/0") + *l + ".WP"] = dir.read(std::string("WP/0") + *l + ".WP");
  }
  const std::map<std::string, std::string> before = boardBefore();
  int killedMidway = 0;
  for (std::uint64_t at = 1; at <= steps; ++at) {
    SCOPED_TRACE("killed at step " + std::to_string(at) + " of " + std::to_string(steps));
    TempDir dir;
    writeBoard(dir);
    const ChildRun killed = runInChild(mergeOn(dir.path()), at);
    ASSERT_TRUE(killed.killed()) << "status " << killed.status;
    int changed = 0;
    for (const auto& [name, text] : after) {
      const std::string now = dir.read(name);
      EXPECT_TRUE(now == before.at(name) || now == text) << name << " is neither old nor new:\n" << now;
      expectNoRecordLost(name, before.at(name), now, "");
      changed += now == text;
    }
    killedMidway += changed > 0 && changed < static_cast<int>(after.size());
    ASSERT_EQ(runInChild(mergeOn(dir.path())).status, 0);
    for (const auto& [name, text] : after) EXPECT_EQ(dir.read(name), text) << name;
    for (const auto& entry : std::filesystem::directory_iterator(dir.file("WP")))
      EXPECT_EQ(entry.path().filename().string().find(".varnel-"), std::string::npos) << entry.path();
  }
  // The batch renames its files one after another: some kill falls between.
  EXPECT_GT(killedMidway, 0);
}

}  // namespace
}  // namespace wp
