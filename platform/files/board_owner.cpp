/*
 * Moves a root process over to the user and group that stat() reports for the board directory.
 * Supplementary groups change first, then the group ids, then the user ids, because the first two
 * changes need the rights that the last one gives up. The ids are then read back and compared, and
 * failures leave through refuse() as a DosError.
 */
#include "platform/files/board_owner.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/system/dos_error.h"
#include "platform/files/trusted_path.h"
#include "platform/system/system_calls.h"

namespace wp {

namespace {

[[noreturn]] void refuse(const std::string& step, int e) {
  throw DosError(err::kPermissionDenied, "acting as the board's owner: " + step + ": " + std::strerror(e));
}

// The owner's supplementary groups, the directory's group among them.
void takeGroups(uid_t uid, gid_t gid) {
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  const int e = ::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found);
  // A user without an entry can show up as ENOENT or ESRCH as well as 0 with a null result, so
  // these two go on to the setgroups() branch.
  if (e != 0 && e != ENOENT && e != ESRCH) refuse("user database", e);
  if (found) {
    if (::initgroups(found->pw_name, gid) != 0) refuse("initgroups", errno);
  } else if (::setgroups(1, &gid) != 0) {
    refuse("setgroups", errno);
  }
}

}  // namespace

void actAsBoardOwner(const std::string& boardDir) {
  if (Sys::effectiveUid() != 0) return;
  struct stat st{};
  const SystemCalls sys;
  if (sys.step("stat", boardDir, [&](Sys s) { return s.stat(boardDir, &st); }) != 0) refuse("stat " + boardDir, errno);
  if (st.st_uid == 0) return;
  const uid_t uid = st.st_uid;
  const gid_t gid = st.st_gid;
  // What root holds open would outlast its rights.
  file_layer::forgetHeldDirectories();
  takeGroups(uid, gid);
  if (::setresgid(gid, gid, gid) != 0) refuse("setresgid", errno);
  if (::setresuid(uid, uid, uid) != 0) refuse("setresuid", errno);
  uid_t r = 0, e = 0, s = 0;
  gid_t rg = 0, eg = 0, sg = 0;
  if (::getresuid(&r, &e, &s) != 0 || r != uid || e != uid || s != uid) refuse("getresuid", EPERM);
  if (::getresgid(&rg, &eg, &sg) != 0 || rg != gid || eg != gid || sg != gid) refuse("getresgid", EPERM);
  // Success is the failure here: a call returning 0 has just regained root. EPERM is passed
  // because errno then holds no reason.
  if (::setuid(0) == 0 || ::seteuid(0) == 0) refuse("root could be taken back", EPERM);
}

}  // namespace wp
