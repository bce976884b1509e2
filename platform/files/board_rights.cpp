#include "platform/files/board_rights.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

namespace wp {

namespace {

// The groups of a user as the user database gives them (its own group
// first); none for a user without an entry. Looked up once per user and
// process: the programs run for minutes, not days.
std::vector<gid_t> groupsOf(uid_t uid) {
  static std::mutex lock;
  static std::map<uid_t, std::vector<gid_t>> known;
  const std::lock_guard<std::mutex> held(lock);
  if (auto it = known.find(uid); it != known.end()) return it->second;
  std::vector<gid_t> groups;
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == 0 && found) {
    int n = 64;
    for (int tries = 0; tries < 8; ++tries) {
      groups.resize(static_cast<std::size_t>(n));
      const int asked = n;
      if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &n) >= 0) {
        groups.resize(static_cast<std::size_t>(n));
        break;
      }
      if (n <= asked) n = asked * 2;
      groups.clear();
    }
    if (groups.empty()) groups.push_back(found->pw_gid);
  }
  known[uid] = groups;
  return groups;
}

// This process's own groups, as it runs (they need not be the user
// database's).
std::vector<gid_t> processGroups() {
  std::vector<gid_t> groups(static_cast<std::size_t>(std::max(0, ::getgroups(0, nullptr))));
  const int n = ::getgroups(static_cast<int>(groups.size()), groups.data());
  groups.resize(static_cast<std::size_t>(std::max(0, n)));
  groups.push_back(::getegid());
  return groups;
}

// The permission bits of the class `uid` falls in (owner, group, others).
mode_t bitsFor(uid_t uid, const struct stat& st) {
  if (st.st_uid == uid) return (st.st_mode >> 6) & 7;
  const std::vector<gid_t> groups = uid == ::geteuid() ? processGroups() : groupsOf(uid);
  if (std::find(groups.begin(), groups.end(), st.st_gid) != groups.end()) return (st.st_mode >> 3) & 7;
  return st.st_mode & 7;
}

}  // namespace

bool userMay(uid_t uid, const struct stat& st, Want want) {
  if (uid == 0) return true;
  const mode_t bits = bitsFor(uid, st);
  switch (want) {
    case Want::Read:
      return (bits & 4) != 0;
    case Want::Write:
      return (bits & 2) != 0;
    case Want::Create:
      return (bits & 3) == 3;
    case Want::Search:
      return (bits & 1) != 0;
  }
  return false;
}

bool linkTrusted(const struct stat& dir, const struct stat& link) {
  const bool othersWrite = (dir.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  return !othersWrite || link.st_uid == dir.st_uid || link.st_uid == ::geteuid();
}

bool withinOwnersRights(const std::vector<uid_t>& owners, const struct stat& file, bool throughLink, Want want,
                        const struct stat* dir) {
  const uid_t me = ::geteuid();
  // This user's own file in a directory each owner may write (a report the
  // program made on the board): the owners could replace it anyway.
  bool boardsOwn = (want == Want::Read || want == Want::Write) && !throughLink && S_ISREG(file.st_mode) &&
                   file.st_nlink == 1 && file.st_uid == me && dir;
  for (uid_t owner : owners)
    boardsOwn = boardsOwn && (owner == me || userMay(owner, *dir, Want::Create));
  if (boardsOwn) return true;
  for (uid_t owner : owners)
    if (owner != me && !userMay(owner, file, want)) return false;
  return true;
}

namespace {
thread_local std::optional<uid_t> boardOwner;
}  // namespace

BoardOwnerScope::BoardOwnerScope(std::optional<uid_t> owner) : saved_(boardOwner) {
  if (owner) boardOwner = owner;
}
BoardOwnerScope::~BoardOwnerScope() { boardOwner = saved_; }
std::optional<uid_t> currentBoardOwner() { return boardOwner; }

bool restoreCopyTrusted(const struct stat& copy, const struct stat& file) {
  if (!S_ISREG(copy.st_mode) || copy.st_nlink != 1) return false;
  return copy.st_uid == file.st_uid || userMay(copy.st_uid, file, Want::Write);
}

}  // namespace wp
