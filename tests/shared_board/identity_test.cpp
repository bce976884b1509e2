// What a rewrite of a White Pages file keeps on a shared machine, for each
// program that rewrites one: the editor's save (a scripted session), a
// maintenance pass's removal and the sorter. One table of cases: a file
// owned by another user (as root, and as that user), a symbolic link, a
// hard link, a read-only file. The tests run as root here; a case "as
// nobody" runs the program in a child process that dropped to that user.

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "common/parms.h"
#include "common/wp_file_set.h"
#include "editor/editor.h"
#include "editor/editor_state.h"
#include "editor/maintenance_pass.h"
#include "platform/dos_error.h"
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
  ed.parms = parseParms(kParms);
  ed.startLetter = 'L';
  try {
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
    {"a file with two hard links", false,
     [](TempDir& d) {
       d.write("WP/5L.WP", kFile);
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

}  // namespace
}  // namespace wp
