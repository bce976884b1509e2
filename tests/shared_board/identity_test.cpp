// What a rewrite of a White Pages file keeps on a shared machine, for each
// program that rewrites one: the editor's save (a scripted session), a
// maintenance pass's removal and the sorter. One table of cases: a file
// owned by another user (as root, and as that user), a symbolic link, a
// hard link, a read-only file. The tests run as root here; a case "as
// nobody" runs the program in a child process that dropped to that user.
// A second table plants what a hostile board user would (links, hard
// links, restore copies, a lock file) and runs each program as root and as
// another user of a shared board: nothing outside changes.

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "common/parms.h"
#include "common/wp_file_set.h"
#include "editor/editor.h"
#include "editor/editor_state.h"
#include "editor/maintenance_pass.h"
#include "platform/files/board_owner.h"
#include "platform/system/dos_error.h"
#include "sorter/sorter.h"
#include "testing/real_limits.h"
#include "testing/scripted_platform.h"
#include "testing/temp_dir.h"
#include "testing/parms_zq.h"

namespace wp {
namespace {

namespace fs = std::filesystem;

const std::string kParms = parmsZq({.fileType = 'L'});
// Out of order for the sorter, with a record the pass rejects (a callsign
// without a digit) and one the editor edits.
const std::string kFile =
    "C~N0CALL Q~N0HUB.#NOCAL.CA.USA.NA O~910906 \r\n"
    "C~KALL Q~K9BBS.#NOCAL.CA.USA.NA N~ANN \r\n";

// Runs one program over the board; the error number it reported, 0 none.
using Program = std::function<int(const std::string& board)>;

int editorSave(const std::string& board) {
  Files files(board);
  ScriptedPlatform pf(files);
  pf.keys("E").line("n0call").keys("5").line("FRED").keys("SSQ");
  runEditor(pf);
  const std::string row = pf.screen().rowTrimmed(24);
  const std::string head = "*** Tesmar *** ERROR # > ";
  return row.rfind(head, 0) == 0 ? std::stoi(row.substr(head.size())) : 0;
}

int passRemoval(const std::string& board) {
  Files files(board);
  ScriptedPlatform pf(files);
  EditorState ed(pf);
  ed.maintenance.startLetter = 'L';
  try {
    ed.parms = loadParms(files);
    runMaintenancePass(ed);
  } catch (const DosError& e) {
    return e.number();
  }
  return 0;
}

int sorterRun(const std::string& board) {
  Files files(board);
  ScriptedPlatform pf(files);
  pf.key('C');
  runSorter(pf);
  const std::string row = pf.screen().rowTrimmed(12);
  const std::size_t at = row.find("Execution Error # ");
  return at == std::string::npos ? 0 : std::stoi(row.substr(at + 18));
}

const struct {
  const char* name;
  Program run;
} kPrograms[] = {{"editor save", editorSave}, {"pass removal", passRemoval}, {"sorter", sorterRun}};

struct Ids {
  uid_t uid;
  gid_t gid;
};

Ids nobody() {
  const passwd* pw = ::getpwnam("nobody");
  return pw ? Ids{pw->pw_uid, pw->pw_gid} : Ids{65534, 65534};
}

struct stat statOf(const std::string& path) {
  struct stat st{};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st;
}

// Names that start with a dot: temporary files or copies left behind.
std::set<std::string> leftovers(const std::string& dir) {
  std::set<std::string> names;
  for (const std::string& n : fileNamesIn(dir))
    if (n[0] == '.') names.insert(n);
  return names;
}

struct Case {
  const char* what;
  bool asNobody;  // the program runs as nobody, not as root
  // Makes WP/5L.WP (and what it leads to); returns the path of the file
  // that holds the content.
  std::function<std::string(TempDir&)> make;
  bool refused;  // error 70, nothing changed
  // More checks on the board after a run that was not refused.
  std::function<void(TempDir&, const struct stat& before)> check;
};

void ownedBy(const std::string& path, uid_t uid, gid_t gid, mode_t mode) {
  ASSERT_EQ(::chown(path.c_str(), uid, gid), 0);
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

void sameOwnerGroupMode(const struct stat& now, const struct stat& before) {
  EXPECT_EQ(now.st_uid, before.st_uid);
  EXPECT_EQ(now.st_gid, before.st_gid);
  EXPECT_EQ(now.st_mode & 07777, before.st_mode & 07777);
}

const Case kCases[] = {
    {"owned by another user, run as root", false,
     [](TempDir& d) {
       d.write("WP/5L.WP", kFile);
       ownedBy(d.file("WP/5L.WP"), nobody().uid, nobody().gid, 0640);
       return d.file("WP/5L.WP");
     },
     false,
     [](TempDir& d, const struct stat& before) { sameOwnerGroupMode(statOf(d.file("WP/5L.WP")), before); }},
    {"owned by root, group nobody's, group-writable, run as nobody", true,
     [](TempDir& d) {
       d.write("WP/5L.WP", kFile);
       ownedBy(d.file("WP/5L.WP"), 0, nobody().gid, 0664);
       return d.file("WP/5L.WP");
     },
     false,
     [](TempDir& d, const struct stat& before) {
       const struct stat now = statOf(d.file("WP/5L.WP"));
       sameOwnerGroupMode(now, before);
       EXPECT_EQ(now.st_ino, before.st_ino) << "rewritten in place: a rename would hand it to nobody";
     }},
    {"owned by the user running it (nobody)", true,
     [](TempDir& d) {
       d.write("WP/5L.WP", kFile);
       ownedBy(d.file("WP/5L.WP"), nobody().uid, nobody().gid, 0600);
       return d.file("WP/5L.WP");
     },
     false,
     [](TempDir& d, const struct stat& before) { sameOwnerGroupMode(statOf(d.file("WP/5L.WP")), before); }},
    {"a symbolic link to a file on another disk", false,
     [](TempDir& d) {
       d.write("DISK2/REAL.WP", kFile);
       ownedBy(d.file("DISK2/REAL.WP"), nobody().uid, nobody().gid, 0644);
       fs::create_symlink("../DISK2/REAL.WP", d.file("WP/5L.WP"));
       return d.file("DISK2/REAL.WP");
     },
     false,
     [](TempDir& d, const struct stat& before) {
       ASSERT_TRUE(fs::is_symlink(d.file("WP/5L.WP"))) << "the link was replaced by a plain file";
       EXPECT_EQ(fs::read_symlink(d.file("WP/5L.WP")), "../DISK2/REAL.WP");
       sameOwnerGroupMode(statOf(d.file("DISK2/REAL.WP")), before);
       EXPECT_EQ(leftovers(d.file("DISK2")), std::set<std::string>{});
     }},
    {"a file of the board's owner with two hard links", false,
     [](TempDir& d) {
       d.write("WP/5L.WP", kFile);
       ownedBy(d.file("WP/5L.WP"), nobody().uid, nobody().gid, 0644);
       d.mkdir("OTHER");
       fs::create_hard_link(d.file("WP/5L.WP"), d.file("OTHER/LINK.WP"));
       return d.file("WP/5L.WP");
     },
     false,
     [](TempDir& d, const struct stat& before) {
       const struct stat now = statOf(d.file("WP/5L.WP"));
       EXPECT_EQ(now.st_ino, before.st_ino);
       EXPECT_EQ(now.st_nlink, 2u);
       EXPECT_EQ(d.read("OTHER/LINK.WP"), d.read("WP/5L.WP"));
       sameOwnerGroupMode(now, before);
     }},
    {"read-only (0444), run as root", false,
     [](TempDir& d) {
       d.write("WP/5L.WP", kFile);
       ownedBy(d.file("WP/5L.WP"), 0, 0, 0444);
       return d.file("WP/5L.WP");
     },
     true, nullptr},
    {"read-only (0444) and nobody's own, run as nobody", true,
     [](TempDir& d) {
       d.write("WP/5L.WP", kFile);
       ownedBy(d.file("WP/5L.WP"), nobody().uid, nobody().gid, 0444);
       return d.file("WP/5L.WP");
     },
     true, nullptr},
    {"another user's file, not writable by nobody (0644), run as nobody", true,
     [](TempDir& d) {
       d.write("WP/5L.WP", kFile);
       ownedBy(d.file("WP/5L.WP"), 0, 0, 0644);
       return d.file("WP/5L.WP");
     },
     true, nullptr},
};

// A board whose directories nobody may enter and write (the board's users
// share it), with PARMS.ZQ.
void makeBoard(TempDir& d) {
  d.write("PARMS.ZQ", kParms);
  d.mkdir("WP");
  for (const std::string& dir : {d.path(), d.file("WP")}) ::chmod(dir.c_str(), 0777);
  // The board's directory belongs to its user.
  if (runningAsRoot()) {
    const int ignored = ::chown(d.file("WP").c_str(), nobody().uid, nobody().gid);
    (void)ignored;
  }
}

// What the program makes of the plain file.
std::string expectedContent(const Program& run) {
  TempDir d;
  makeBoard(d);
  d.write("WP/5L.WP", kFile);
  EXPECT_EQ(run(d.path()), 0);
  return d.read("WP/5L.WP");
}

TEST(SharedBoard, ARewriteKeepsOwnerGroupModeAndLinksAndRefusesAReadOnlyFile) {
  if (!runningAsRoot()) GTEST_SKIP() << "needs root, to own files as another user and to drop to nobody";
  for (const auto& program : kPrograms) {
    const std::string expected = expectedContent(program.run);
    ASSERT_NE(expected, kFile) << program.name << " changes the file";
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(program.name) + ": " + c.what);
      TempDir d;
      makeBoard(d);
      const std::string holder = c.make(d);
      if (c.asNobody) d.mkdir("DISK2");
      for (const std::string& dir : {d.file("DISK2"), d.file("OTHER")})
        if (fs::exists(dir)) ::chmod(dir.c_str(), 0777);
      const struct stat before = statOf(holder);
      const int number = c.asNobody ? runAsUser("nobody", [&] { return program.run(d.path()); })
                                    : program.run(d.path());
      ASSERT_NE(number, -1) << "could not drop to nobody";
      if (c.refused) {
        EXPECT_EQ(number, err::kPermissionDenied);
        EXPECT_EQ(d.read("WP/5L.WP"), kFile) << "byte for byte as it was";
        const struct stat now = statOf(holder);
        EXPECT_EQ(now.st_ino, before.st_ino);
        EXPECT_EQ(now.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        sameOwnerGroupMode(now, before);
      } else {
        EXPECT_EQ(number, 0);
        EXPECT_EQ(d.read("WP/5L.WP"), expected);
        c.check(d, before);
      }
      EXPECT_EQ(leftovers(d.file("WP")), std::set<std::string>{});
      if (fs::exists(d.file("WP/VARNEL.LCK"))) {
        // The lock file belongs to the board, whoever made it.
        const struct stat lock = statOf(d.file("WP/VARNEL.LCK"));
        const struct stat wpDir = statOf(d.file("WP"));
        EXPECT_EQ(lock.st_uid, wpDir.st_uid);
        EXPECT_EQ(lock.st_gid, wpDir.st_gid);
      }
    }
  }
}

// Files root makes on a board (reports, a new White Pages file, the scratch
// copy) belong to the board's owner, so the board's own user can go on
// writing them; a file that exists keeps its owner.
TEST(SharedBoard, AFileRootMakesBelongsToTheBoardsOwner) {
  if (!runningAsRoot()) GTEST_SKIP() << "needs root";
  const struct passwd* nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  TempDir d;
  d.mkdir("WP");
  d.write("ROOTS.LOG", "x\r\n");
  for (const char* dir : {"", "WP"})
    ASSERT_EQ(::chown(d.file(dir).c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  Files files(d.path());
  files.append("VARNEL.REJ", "C~OLD1 \r\r\n");
  files.replace("WP\\5L.WP", kFile);
  files.writeScratch("SORT.WP", kFile);
  files.touch("FIND.NOT");
  files.readOrCreate("WP\\6L.WP");
  files.append("ROOTS.LOG", "y\r\n");
  for (const char* made : {"VARNEL.REJ", "WP/5L.WP", "SORT.WP", "FIND.NOT", "WP/6L.WP"}) {
    const struct stat st = statOf(d.file(made));
    EXPECT_EQ(st.st_uid, nobody->pw_uid) << made;
    EXPECT_EQ(st.st_gid, nobody->pw_gid) << made;
  }
  EXPECT_EQ(statOf(d.file("ROOTS.LOG")).st_uid, 0u) << "an existing file keeps its owner";
  // The board's user goes on with what root made.
  EXPECT_EQ(runAsUser("nobody", [&] {
              Files asBoard(d.path());
              asBoard.append("VARNEL.REJ", "C~NEW1 \r\r\n");
              asBoard.replace("WP\\5L.WP", "");
              return 0;
            }),
            0);
}

// The same refusal for the editor's appends to its report files, and root
// is refused a read-only one too.
TEST(SharedBoard, AReadOnlyReportFileIsNotAppendedTo) {
  TempDir d;
  d.write("VARNEL.REJ", "C~OLD1 \r\r\n");
  ::chmod(d.file("VARNEL.REJ").c_str(), 0444);
  Files files(d.path());
  int number = 0;
  try {
    files.append("VARNEL.REJ", "C~NEW1 \r\r\n");
  } catch (const DosError& e) {
    number = e.number();
  }
  EXPECT_EQ(number, err::kPermissionDenied);
  EXPECT_EQ(d.read("VARNEL.REJ"), "C~OLD1 \r\r\n");
}

// A copy that a member of the board's group left when a crash cut its
// in-place rewrite short is still completed, by root and by that member:
// its maker could write the file (daemon, in the file's group, stands for
// the member).
TEST(SharedBoard, ACopyAGroupMemberLeftIsCompletedByRootAndByTheMember) {
  if (!runningAsRoot()) GTEST_SKIP() << "needs root";
  const passwd* member = ::getpwnam("daemon");
  if (!member) GTEST_SKIP() << "no user daemon";
  const uid_t memberUid = member->pw_uid;
  const gid_t memberGid = member->pw_gid;
  for (bool asMember : {false, true}) {
    SCOPED_TRACE(asMember ? "as the member" : "as root");
    TempDir d;
    ::chmod(d.path().c_str(), 0755);
    d.write("WP/5L.WP", kFile);
    d.write("WP/.5L.WP.varnel-restore", "C~K1NEW \r\n");
    ownedBy(d.file("WP"), nobody().uid, memberGid, 02775);
    ownedBy(d.file("WP/5L.WP"), nobody().uid, memberGid, 0664);
    ownedBy(d.file("WP/.5L.WP.varnel-restore"), memberUid, memberGid, 0600);
    const auto complete = [&] {
      Files files(d.path());
      const Files::Lock lock = files.lockBoard("WP\\VARNEL.LCK");
      return 0;
    };
    ASSERT_EQ(asMember ? runAsUser("daemon", complete) : complete(), 0);
    EXPECT_EQ(d.read("WP/5L.WP"), "C~K1NEW \r\n");
    EXPECT_EQ(leftovers(d.file("WP")), std::set<std::string>{});
  }
}

// ---- What a hostile board user plants ----
//
// The board BOARD (PARMS.ZQ, WP/5L.WP) belongs to nobody; OUTSIDE holds the
// victims, files the board's owner may not write (or read). Each runner
// meets each planted thing:
//  - root on a board whose directories are nobody's: the program's entry
//    takes on nobody's identity first (actAsBoardOwner);
//  - root on a board whose directory is root's and world-writable, with a
//    White Pages directory of nobody's: no identity to take on, the file
//    layer's own rules hold;
//  - a second user (no entry in the user database) in nobody's group, on a
//    group-writable board, with a third user of that group planting, or
//    with the board's owner planting (its links are followed, but lead to
//    nothing beyond its rights).
enum class Runner { RootTakesOnOwner, RootOnWorldWritableBoard, SecondUser, SecondUserOwnerPlants };

constexpr uid_t kSecondUser = 61001;
constexpr uid_t kThirdUser = 61002;

struct AttackBoard {
  TempDir dir;
  Runner runner;
  std::string board() const { return dir.file("BOARD"); }
  std::string wp(std::string_view name) const { return dir.file("BOARD/WP/" + std::string(name)); }
  std::string outside(std::string_view name) const { return dir.file("OUTSIDE/" + std::string(name)); }
  // Who plants: the board's owner, or another member of its group.
  uid_t planter() const { return runner == Runner::SecondUser ? kThirdUser : nobody().uid; }
  bool secondUser() const { return runner == Runner::SecondUser || runner == Runner::SecondUserOwnerPlants; }
  // Who owns the victims: whoever runs the program.
  uid_t victimOwner() const { return secondUser() ? kSecondUser : 0; }
  // Whether the planter's links in the board's directory fail the link rule.
  bool plantersLinksRefused() const {
    return runner == Runner::RootOnWorldWritableBoard || runner == Runner::SecondUser;
  }
};

// A record file with a duplicate, so the sorter appends to WPDUPE.DAT.
const std::string kAttackFile = kFile + "C~KALL Q~K9BBS.#NOCAL.CA.USA.NA N~ANN \r\n";
const std::string kVictim = "C~W1VICT Q~W1BBS.#NOCAL.CA.USA.NA \r\nvictim's own bytes\r\n";
const std::string kSecret = "C~SECRET Q~W1BBS.#NOCAL.CA.USA.NA \r\nC~SECRET Q~W1BBS.#NOCAL.CA.USA.NA \r\n";

void makeAttackBoard(AttackBoard& b) {
  TempDir& d = b.dir;
  ::chmod(d.path().c_str(), 0755);
  d.write("BOARD/PARMS.ZQ", kParms);
  d.write("BOARD/WP/5L.WP", kAttackFile);
  d.mkdir("OUTSIDE");
  const gid_t group = nobody().gid;
  const bool rootsBoard = b.runner == Runner::RootOnWorldWritableBoard;
  const mode_t dirMode = b.secondUser() ? 02775 : rootsBoard ? 0777 : 0755;
  const mode_t fileMode = b.secondUser() ? 0664 : 0644;
  ownedBy(b.board(), rootsBoard ? 0 : nobody().uid, rootsBoard ? 0 : group, dirMode);
  ownedBy(b.wp(""), nobody().uid, group, dirMode);
  // PARMS.ZQ is trusted only from the board directory's owner, and only
  // when no one else may write it.
  ownedBy(d.file("BOARD/PARMS.ZQ"), rootsBoard ? 0 : nobody().uid, rootsBoard ? 0 : group, 0644);
  ownedBy(b.wp("5L.WP"), nobody().uid, group, fileMode);
  ownedBy(d.file("OUTSIDE"), b.victimOwner(), b.victimOwner() == 0 ? 0 : group, 0755);
}

// A file outside, the runner's, that nobody may write.
std::string victim(AttackBoard& b, const std::string& name, const std::string& content, mode_t mode) {
  b.dir.write("OUTSIDE/" + name, content);
  ownedBy(b.outside(name), b.victimOwner(), b.victimOwner() == 0 ? 0 : nobody().gid, mode);
  return b.outside(name);
}

// A file of the runner's in OUTSIDE/CLOSED, a directory only the runner may
// enter: the board's owner could not read it, whatever the file's own bits.
std::string closedVictim(AttackBoard& b, const std::string& name, const std::string& content, mode_t mode) {
  const uid_t owner = b.victimOwner();
  b.dir.write("OUTSIDE/CLOSED/" + name, content);
  ownedBy(b.outside("CLOSED/" + name), owner, owner == 0 ? 0 : nobody().gid, mode);
  ownedBy(b.outside("CLOSED"), owner, owner == 0 ? 0 : nobody().gid, 0700);
  return b.outside("CLOSED/" + name);
}

// A FIFO or a device node of the planter's at `at`.
void plantNode(const AttackBoard& b, const std::string& at, mode_t type) {
  ASSERT_EQ(::mknod(at.c_str(), type | 0666, type == S_IFCHR ? ::makedev(1, 3) : 0), 0) << at;
  ASSERT_EQ(::chown(at.c_str(), b.planter(), nobody().gid), 0);
  ASSERT_EQ(::chmod(at.c_str(), 0666), 0);
}

void plantLink(const AttackBoard& b, const std::string& to, const std::string& at) {
  fs::create_symlink(to, at);
  ASSERT_EQ(::lchown(at.c_str(), b.planter(), nobody().gid), 0);
}

// A hard link to another user's file: the kernel's protected_hardlinks
// forbids a user to make one, but not every machine sets it.
void plantHardLink(const std::string& to, const std::string& at) { fs::create_hard_link(to, at); }

void plantFile(const AttackBoard& b, const std::string& at, const std::string& content) {
  std::FILE* f = std::fopen(at.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(content.data(), 1, content.size(), f);
  std::fclose(f);
  ASSERT_EQ(::chown(at.c_str(), b.planter(), nobody().gid), 0);
}

// Whether this process is nobody, in nobody's group, with none of root's
// ids or groups left.
bool actsAsNobody() {
  uid_t r = 0, e = 0, saved = 0;
  gid_t rg = 0, eg = 0, savedg = 0;
  if (::getresuid(&r, &e, &saved) != 0 || ::getresgid(&rg, &eg, &savedg) != 0) return false;
  const uid_t u = nobody().uid;
  const gid_t g = nobody().gid;
  if (r != u || e != u || saved != u || rg != g || eg != g || savedg != g) return false;
  gid_t groups[64];
  const int n = ::getgroups(64, groups);
  return n >= 0 && std::find(groups, groups + n, gid_t{0}) == groups + n;
}

// The program's number as the runner; -1 when the runner could not be had.
int runAs(const AttackBoard& b, const Program& run) {
  const std::string board = b.board();
  switch (b.runner) {
    case Runner::RootTakesOnOwner:
      return runAsIds(0, 0, {0}, [&] {
        actAsBoardOwner(board);
        return actsAsNobody() ? run(board) : 253;
      });
    case Runner::RootOnWorldWritableBoard:
      return runAsIds(0, 0, {0}, [&] { return run(board); });
    case Runner::SecondUser:
    case Runner::SecondUserOwnerPlants:
      return runAsIds(kSecondUser, nobody().gid, {nobody().gid}, [&] {
        ::umask(002);  // as the users of a shared board set it
        return run(board);
      });
  }
  return -1;
}

enum ProgramIndex { kEditor, kPass, kSorter };

struct Attack {
  const char* what;
  std::function<void(AttackBoard&)> plant;
  // The numbers the editor's save, the pass and the sorter report: 70 where
  // a planted file is refused. The pass skips a White Pages file it cannot
  // use (0); the sorter ends its run at a refusal, after writing the files
  // before it (5L.WP).
  int numbers[3];
  // Which of them stop before 5L.WP is written: the reports they must write
  // first are refused.
  bool stops[3];
  // Planted names in WP that are left there (a copy not trusted).
  std::set<std::string> leftInWp;
  // Where the board's file is after the planting.
  const char* boardFile = "BOARD/WP/5L.WP";
  // The pass's number where what the planter put in the board's directory
  // is not trusted at all (a link, by the link rule: the pass skips the
  // files it cannot read; a PARMS.ZQ: no program starts).
  int passWhereTheLinkIsRefused = -1;
};

const Attack kAttacks[] = {
    {"a restore copy beside a link to a victim",
     [](AttackBoard& b) {
       plantLink(b, victim(b, "victim", kVictim, 0644), b.wp("XX"));
       plantFile(b, b.wp(".XX.varnel-restore"), "PLANTED\r\n");
     },
     {0, 0, 0}, {false, false, false}, {".XX.varnel-restore"}},
    {"a restore copy beside a hard link to a victim",
     [](AttackBoard& b) {
       plantHardLink(victim(b, "victim", kVictim, 0644), b.wp("XX"));
       plantFile(b, b.wp(".XX.varnel-restore"), "PLANTED\r\n");
     },
     {0, 0, 0}, {false, false, false}, {".XX.varnel-restore"}},
    {"a White Pages file linked to a victim",
     [](AttackBoard& b) { plantLink(b, victim(b, "victim2", kVictim, 0644), b.wp("3Z.WP")); },
     {0, 0, 70}, {false, false, false}, {}},
    {"a White Pages file hard-linked to a victim",
     [](AttackBoard& b) { plantHardLink(victim(b, "victim2", kVictim, 0644), b.wp("3Z.WP")); },
     {0, 0, 70}, {false, false, false}, {}},
    {"a White Pages file linked to a file the owner may not read",
     [](AttackBoard& b) { plantLink(b, victim(b, "secret", kSecret, 0600), b.wp("6Z.WP")); },
     {0, 0, 70}, {false, false, false}, {}},
    {"the duplicates and reject files linked to victims",
     [](AttackBoard& b) {
       plantLink(b, victim(b, "victim3", kVictim, 0644), b.dir.file("BOARD/WPDUPE.DAT"));
       plantLink(b, victim(b, "victim4", kVictim, 0644), b.dir.file("BOARD/VARNEL.REJ"));
     },
     {0, 70, 70}, {false, true, true}, {}},
    {"the lock file linked to a new file outside",
     [](AttackBoard& b) { plantLink(b, b.outside("new"), b.wp("VARNEL.LCK")); }, {0, 0, 0}, {false, false, false}, {}},
    {"the White Pages directory moved away and a link to a directory outside put in its place",
     [](AttackBoard& b) {
       fs::rename(b.wp(""), b.dir.file("BOARD/WP.OLD"));
       victim(b, "5L.WP", kAttackFile, 0644);
       plantLink(b, "../OUTSIDE", b.dir.file("BOARD/WP"));
     },
     {70, 70, 70}, {true, true, true}, {}, "BOARD/WP.OLD/5L.WP", 0},
    {"a White Pages file linked to a readable file in a closed directory",
     [](AttackBoard& b) { plantLink(b, closedVictim(b, "secret", kSecret, 0644), b.wp("6Z.WP")); },
     {0, 0, 70}, {false, false, false}, {}},
    {"a FIFO and a device among the White Pages files",
     [](AttackBoard& b) {
       plantNode(b, b.wp("3Z.WP"), S_IFIFO);
       plantNode(b, b.wp("6Z.WP"), S_IFCHR);
     },
     {0, 0, 75}, {false, false, false}, {}},
    {"the duplicates and reject files as FIFOs",
     [](AttackBoard& b) {
       plantNode(b, b.dir.file("BOARD/WPDUPE.DAT"), S_IFIFO);
       plantNode(b, b.dir.file("BOARD/VARNEL.REJ"), S_IFIFO);
     },
     {0, 75, 75}, {false, true, true}, {}},
    {"PARMS.ZQ replaced by one naming a private lookup file and a private White Pages directory",
     [](AttackBoard& b) {
       const std::string lookup = closedVictim(b, "lookup", "K9BBS.#SECRET.CA.USA.NA\r\n", 0600);
       closedVictim(b, "5L.WP", kSecret, 0644);
       fs::remove(b.dir.file("BOARD/PARMS.ZQ"));
       plantFile(b, b.dir.file("BOARD/PARMS.ZQ"),
                 parmsZq({.wpDir = b.outside("CLOSED/"), .fileType = 'L', .lookupFile = lookup}));
     },
     {70, 0, 70}, {true, true, true}, {}, "BOARD/WP/5L.WP", 70},
    {"the lock file hard-linked to an empty victim",
     [](AttackBoard& b) { plantHardLink(victim(b, "empty", "", 0644), b.wp("VARNEL.LCK")); },
     {0, 0, 0}, {false, false, false}, {}},
};

// Every file of a directory with its bytes.
std::map<std::string, std::string> contentsOf(const std::string& dir) {
  std::map<std::string, std::string> all;
  // Links are not read through: what they lead to is looked at where it is.
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    std::string bytes;
    if (e.is_symlink()) {
      all[e.path().lexically_relative(dir)] = "-> " + fs::read_symlink(e.path()).string();
      continue;
    }
    if (!e.is_regular_file()) {
      all[e.path().lexically_relative(dir)] = e.is_directory() ? "(directory)" : "(not a file)";
      continue;
    }
    if (std::FILE* f = std::fopen(e.path().c_str(), "rb")) {
      char buf[4096];
      for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
      std::fclose(f);
    }
    all[e.path().lexically_relative(dir)] = bytes;
  }
  return all;
}

const char* runnerName(Runner r) {
  switch (r) {
    case Runner::RootTakesOnOwner:
      return "root on nobody's board";
    case Runner::RootOnWorldWritableBoard:
      return "root on a world-writable board of root's";
    case Runner::SecondUser:
      return "a second user on a group-writable board";
    case Runner::SecondUserOwnerPlants:
      return "a second user on a group-writable board, its owner planting";
  }
  return "";
}

TEST(SharedBoard, NothingPlantedOnTheBoardLeadsAProgramOutsideWhatTheOwnerMayTouch) {
  if (!runningAsRoot()) GTEST_SKIP() << "needs root, to own files as other users and to drop to them";
  for (Runner runner : {Runner::RootTakesOnOwner, Runner::RootOnWorldWritableBoard, Runner::SecondUser,
                        Runner::SecondUserOwnerPlants}) {
    for (int program = kEditor; program <= kSorter; ++program) {
      const Program& run = kPrograms[program].run;
      AttackBoard clean{{}, runner};
      makeAttackBoard(clean);
      ASSERT_EQ(runAs(clean, run), 0) << runnerName(runner) << ": " << kPrograms[program].name;
      const std::string expected = clean.dir.read("BOARD/WP/5L.WP");
      ASSERT_NE(expected, kAttackFile) << kPrograms[program].name << " changes the file";
      for (const Attack& a : kAttacks) {
        SCOPED_TRACE(std::string(runnerName(runner)) + ", " + kPrograms[program].name + ": " + a.what);
        AttackBoard b{{}, runner};
        makeAttackBoard(b);
        a.plant(b);
        const auto outsideBefore = contentsOf(b.dir.file("OUTSIDE"));
        const int number = runAs(b, run);
        const bool refusedPass = program == kPass && b.plantersLinksRefused() && a.passWhereTheLinkIsRefused >= 0;
        EXPECT_EQ(number, refusedPass ? a.passWhereTheLinkIsRefused : a.numbers[program]);
        EXPECT_EQ(contentsOf(b.dir.file("OUTSIDE")), outsideBefore) << "byte for byte, and nothing made";
        const bool stopped = a.stops[program];
        EXPECT_EQ(b.dir.read(a.boardFile), stopped ? kAttackFile : expected);
        for (const auto& [name, bytes] : contentsOf(b.board()))
          EXPECT_EQ(bytes.find("SECRET"), std::string::npos) << name << " holds what nobody may not read";
        EXPECT_EQ(leftovers(b.wp("")), a.leftInWp);
        struct stat lock{};
        if (::lstat(b.wp("VARNEL.LCK").c_str(), &lock) == 0) {
          EXPECT_TRUE(S_ISREG(lock.st_mode));
        }
      }
    }
  }
}

}  // namespace
}  // namespace wp
