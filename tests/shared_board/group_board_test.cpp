// A board that a group of users share (its directories group-writable),
// attacked and used by its members:
//  - the White Pages directory exchanged for a link to the runner's private
//    directory between each walk and the open that follows it (through the
//    fault seam's moment "walked", a fixed number of times): nothing is ever
//    made, read or written in the private directory;
//  - the files a member makes there (with a umask that gives the group no
//    write bit) stay writable for the other members.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "common/parms.h"
#include "editor/editor_state.h"
#include "editor/maintenance_pass.h"
#include "editor/unattended_pass.h"
#include "sorter/sorter.h"
#include "common/wp_file_set.h"
#include "platform/files/files.h"
#include "platform/system/dos_error.h"
#include "testing/fault_plan.h"
#include "testing/parms_zq.h"
#include "testing/real_limits.h"
#include "testing/scripted_platform.h"
#include "testing/temp_dir.h"

namespace wp {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kMember = 61001;
constexpr uid_t kOtherMember = 61002;

gid_t boardGroup() {
  const passwd* pw = ::getpwnam("nobody");
  return pw ? pw->pw_gid : 65534;
}
uid_t boardOwner() {
  const passwd* pw = ::getpwnam("nobody");
  return pw ? pw->pw_uid : 65534;
}

void own(const std::string& path, uid_t uid, gid_t gid, mode_t mode) {
  ASSERT_EQ(::lchown(path.c_str(), uid, gid), 0) << path;
  if (!fs::is_symlink(path)) {
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
  }
}

const std::string kFile =
    "C~N0CALL Q~N0HUB.#NOCAL.CA.USA.NA O~910906 \r\n"
    "C~KALL Q~K9BBS.#NOCAL.CA.USA.NA N~ANN \r\n";

// BOARD (`owner`'s, 02775, its group nobody's) with PARMS.ZQ and WP/5L.WP
// (nobody's).
void makeGroupBoard(TempDir& d, uid_t owner) {
  ::chmod(d.path().c_str(), 0755);
  d.write("BOARD/PARMS.ZQ", parmsZq({.fileType = 'L'}));
  d.write("BOARD/WP/5L.WP", kFile);
  own(d.file("BOARD"), owner, boardGroup(), 02775);
  own(d.file("BOARD/WP"), boardOwner(), boardGroup(), 02775);
  own(d.file("BOARD/PARMS.ZQ"), owner, boardGroup(), 0644);
  own(d.file("BOARD/WP/5L.WP"), boardOwner(), boardGroup(), 0664);
}

// Before each step the White Pages directory is put back; at each moment
// between a walk and its open it is exchanged for the link (RENAME_EXCHANGE,
// as an attacker would), at most `limit` times.
class SwapAtEachWalk : public FaultPlan {
 public:
  SwapAtEachWalk(std::string dir, std::string link, int limit)
      : dir_(std::move(dir)), link_(std::move(link)), limit_(limit) {}
  int swaps() const { return swaps_; }

  int beforeStep(std::string_view what, std::string_view subject) override {
    if (swapped_) exchange();
    return FaultPlan::beforeStep(what, subject);
  }
  void atMoment(std::string_view what, std::string_view) override {
    if (what != "walked" || swapped_ || swaps_ == limit_) return;
    exchange();
    ++swaps_;
  }

 private:
  void exchange() {
    if (::renameat2(AT_FDCWD, dir_.c_str(), AT_FDCWD, link_.c_str(), RENAME_EXCHANGE) == 0) swapped_ = !swapped_;
  }
  std::string dir_, link_;
  int limit_;
  int swaps_ = 0;
  bool swapped_ = false;
};

TEST(GroupBoard, TheWhitePagesDirectorySwappedForALinkBetweenWalkAndOpenLeadsNothingOutside) {
  if (!runningAsRoot()) GTEST_SKIP() << "needs root, to own files as other users and to drop to them";
  constexpr int kSwaps = 2000;
  for (const bool asMember : {true, false}) {
    SCOPED_TRACE(asMember ? "a member on nobody's group board" : "root on a group board of root's");
    TempDir d;
    const uid_t runner = asMember ? kMember : 0;
    makeGroupBoard(d, asMember ? boardOwner() : 0);
    // The runner's private directory, and a link to it beside WP.
    d.mkdir("PRIVATE");
    own(d.file("PRIVATE"), runner, asMember ? boardGroup() : 0, 0700);
    fs::create_symlink("../PRIVATE", d.file("BOARD/WP.SWAP"));
    own(d.file("BOARD/WP.SWAP"), kOtherMember, boardGroup(), 0);
    const std::string board = d.file("BOARD");
    const int swaps = runAsIds(runner, asMember ? boardGroup() : 0, {asMember ? boardGroup() : gid_t{0}}, [&] {
      SwapAtEachWalk plan(d.file("BOARD/WP"), d.file("BOARD/WP.SWAP"), kSwaps);
      Files files(board, &plan);
      for (int round = 0; round < 20 && plan.swaps() < kSwaps; ++round) {
        ScriptedPlatform pf(files);
        EditorState ed(pf);
        try {
          ed.parms = loadParms(files);
          ed.maintenance.startLetter = 'A';
          runMaintenancePass(ed);
          storeRecordLine(files, "WP\\5L.WP", "C~N0CALL N~ROUND" + std::to_string(round) + " \r\n", SaveKind::Store);
        } catch (const DosError&) {
          // A refusal is an answer; what matters is where nothing went.
        }
      }
      return plan.swaps() >= kSwaps ? 0 : 1;
    });
    EXPECT_EQ(swaps, 0) << "the seam's moment came fewer than " << kSwaps << " times";
    EXPECT_TRUE(fs::is_directory(d.file("BOARD/WP")) && !fs::is_symlink(d.file("BOARD/WP")));
    EXPECT_TRUE(fs::is_empty(d.file("PRIVATE"))) << "a file was made in the private directory";
    EXPECT_NE(d.read("BOARD/WP/5L.WP").find("C~N0CALL N~ROUND"), std::string::npos) << "the stores went to the board";
  }
}

// What a member makes on the group board, with a umask of 022, the other
// member can rewrite and append to.
TEST(GroupBoard, FilesAMemberMakesStayWritableForTheGroup) {
  if (!runningAsRoot()) GTEST_SKIP() << "needs root, to drop to the board's members";
  TempDir d;
  makeGroupBoard(d, boardOwner());
  const std::string board = d.file("BOARD");
  const char* const made[] = {"VARNEL.REJ", "WPDUPE.DAT", "WP/6Z.WP", "WP/7Z.WP", "SORT.WP"};
  const auto asMember = [&](uid_t uid, const std::function<void(Files&)>& work) {
    return runAsIds(uid, boardGroup(), {boardGroup()}, [&] {
      ::umask(022);
      Files files(board);
      work(files);
      return 0;
    });
  };
  ASSERT_EQ(asMember(kMember,
                     [](Files& files) {
                       files.append("VARNEL.REJ", "C~OLD1 \r\r\n");
                       files.touch("WPDUPE.DAT");
                       files.replace("WP\\6Z.WP", "C~K1Z \r\n");
                       files.readOrCreate("WP\\7Z.WP");
                       files.writeScratch("SORT.WP", "C~K1Z \r\n");
                     }),
            0);
  for (const char* name : made) {
    struct stat st{};
    ASSERT_EQ(::stat(d.file("BOARD/" + std::string(name)).c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_mode & 0060, 0060u) << name << " has the group's read and write bits";
  }
  EXPECT_EQ(asMember(kOtherMember,
                     [](Files& files) {
                       files.append("VARNEL.REJ", "C~NEW1 \r\r\n");
                       files.append("WPDUPE.DAT", "C~K1Z \r\n");
                       files.replace("WP\\6Z.WP", "C~K2Z \r\n");
                       files.replace("WP\\7Z.WP", "C~K3Z \r\n");
                       files.writeScratch("SORT.WP", "");
                     }),
            0);
  EXPECT_EQ(d.read("BOARD/VARNEL.REJ"), "C~OLD1 \r\r\nC~NEW1 \r\r\n");
  EXPECT_EQ(d.read("BOARD/WP/7Z.WP"), "C~K3Z \r\n");
}

// A White Pages directory reached through a link another member planted (the
// link rule refuses it) makes the unattended pass and the sorter fail, not
// report success on a set that looked empty.
TEST(GroupBoard, AWhitePagesDirectoryBehindAnUntrustedLinkFailsThePassAndTheSort) {
  if (!runningAsRoot()) GTEST_SKIP() << "needs root, to drop to the board's members";
  TempDir d;
  makeGroupBoard(d, boardOwner());
  d.mkdir("EMPTY");
  own(d.file("EMPTY"), kOtherMember, boardGroup(), 0755);
  fs::rename(d.file("BOARD/WP"), d.file("BOARD/WP.OLD"));
  fs::create_symlink("../EMPTY", d.file("BOARD/WP"));
  own(d.file("BOARD/WP"), kOtherMember, boardGroup(), 0);
  const std::string board = d.file("BOARD");
  const auto run = [&](const std::function<int(Files&)>& program) {
    return runAsIds(kMember, boardGroup(), {boardGroup()}, [&] {
      Files files(board);
      return program(files);
    });
  };
  EXPECT_EQ(run([](Files& files) {
              ScriptedPlatform pf(files);
              const int status = runPassRequest(pf, PassRequest{});
              return status == 1 && pf.screen().rowTrimmed(24) == "*** Tesmar *** ERROR # > 70" ? 0 : 1;
            }),
            0)
      << "the pass ends with error 70";
  EXPECT_EQ(run([](Files& files) {
              ScriptedPlatform pf(files);
              pf.key('C');
              const int status = runSorter(pf);
              return status != 0 && pf.screen().rowTrimmed(12).find("Execution Error # 70") != std::string::npos ? 0
                                                                                                            : 1;
            }),
            0)
      << "the sorter ends with error 70";
}

// What the board's settings name outside the board (a lookup file, a White
// Pages directory elsewhere) is read only when the board's owner could read
// it: every directory on its way searchable by that owner, the file readable
// by its bits. Root on nobody's board, so the system refuses root nothing.
TEST(GroupBoard, WhatTheSettingsNameOutsideIsReadOnlyWithinTheOwnersRights) {
  if (!runningAsRoot()) GTEST_SKIP() << "needs root, to own files as another user";
  TempDir d;
  makeGroupBoard(d, boardOwner());
  const struct {
    const char* dir;
    mode_t dirMode;
    mode_t fileMode;
    bool readable;
  } kCases[] = {
      {"CLOSED", 0700, 0644, false},  // a readable file in a closed directory
      {"OPEN", 0755, 0600, false},    // a private file in an open one
      {"SHARED", 0755, 0644, true},   // what the owner could read
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.dir);
    const std::string path = std::string(c.dir) + "/LOOKUP";
    d.write(path, "K9BBS.#NOCAL.CA.USA.NA\r\n");
    own(d.file(c.dir), 0, 0, c.dirMode);
    own(d.file(path), 0, 0, c.fileMode);
    Files files(d.file("BOARD"));
    int number = 0;
    try {
      files.openReader(d.file(path), false);
      files.readAll(d.file(path));
    } catch (const DosError& e) {
      number = e.number();
    }
    EXPECT_EQ(number, c.readable ? 0 : err::kPermissionDenied);
  }
}

}  // namespace
}  // namespace wp
