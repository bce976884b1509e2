/*
 * Turns a path into a directory held open and a name inside it, so that what follows acts on the
 * name from that descriptor. holdDirectory answers from a process-wide cache, under one mutex,
 * while the directory's stamp matches, and otherwise has DirectoryWalk go through the path name by
 * name. walkToName builds a PathWalk on that, and walkPath repeats followLinkAtEnd until the last
 * name is not a link. Owners and passed directories add up over the links followed, and
 * checkOwnersRights must see them all, so a walk is judged only once it is complete.
 */
#include "platform/files/trusted_path.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <map>
#include <mutex>

#include "platform/system/dos_error.h"

namespace wp::file_layer {

namespace {

constexpr int kMaxLinks = 40;
// Directories held at once by the cache; the least recently used goes.
constexpr std::size_t kMaxHeld = 64;
// O_PATH gives a descriptor that serves as a starting point for the *at calls and for fstat,
// without needing read permission on the directory. O_NOFOLLOW makes a link fail to open, which
// hands it to the link rule in step.
constexpr int kDirectoryFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Pushes the names of `path` so that the first is taken first.
void pushNames(std::vector<std::string>& todo, const std::string& path) {
  // An empty name stands for each leading, doubled or trailing slash: "/a//b" gives "", "a", "",
  // "b". walkDirectory skips them.
  std::vector<std::string> names;
  std::size_t from = 0;
  while (from <= path.size()) {
    const std::size_t slash = std::min(path.find('/', from), path.size());
    names.push_back(path.substr(from, slash - from));
    from = slash + 1;
  }
  // Reversed, since names are taken from the back. With c still to come, a link text "x/y" leaves
  // c, y, x: the link's names are walked first, then c.
  todo.insert(todo.end(), names.rbegin(), names.rend());
}

void addOwner(std::vector<uid_t>& owners, uid_t uid) {
  if (std::find(owners.begin(), owners.end(), uid) == owners.end()) owners.push_back(uid);
}

// What a directory's stamp compares: which directory it is, and what its
// trust depends on.
bool sameDirectory(const struct stat& a, const struct stat& b) {
  // `a` must be the fresh look and `b` the stored one: a removed directory still answers fstat
  // through its descriptor, but with no links left.
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_mode == b.st_mode && a.st_uid == b.st_uid &&
         a.st_gid == b.st_gid && a.st_nlink > 0;
}

std::string linkText(Sys s, int dir, const std::string& name) {
  char buf[PATH_MAX];
  const ssize_t n = s.readlinkat(dir, name, buf, sizeof buf - 1);
  if (n < 0) fail(errno, "readlink", name);
  // readlinkat writes no closing NUL, so the length comes from its result.
  return std::string(buf, static_cast<std::size_t>(n));
}

// One directory walk, name by name from the root or the working directory.
struct DirectoryWalk {
  Sys s;
  const std::string& path;
  HeldDirectory& held;
  Fd at;
  struct stat atSt{};
  bool atWorkingDirectory = false;  // `at` is where the walk began, relative

  void startAt(const std::string& from, bool relative) {
    at = Fd(s.open(from, kDirectoryFlags));
    if (at.fd < 0 || s.fstat(at.fd, &atSt) != 0) fail(errno, "open", path);
    atWorkingDirectory = relative;
    held.way.push_back(atSt);
    // A walk that ends at the root has no parent to look in, so stillAsWalked asks the descriptor
    // itself. One that ends where a relative path began is looked up as "." in the working
    // directory.
    held.parent = Fd();
    held.inWorkingDirectory = relative;
    held.name = from;
  }

  // Into `name` of the current directory: a directory, or a link followed.
  void step(const std::string& name, std::vector<std::string>& todo, int& links) {
    // Counts the directory searched, not the one found: for "/a/b" this adds the owners of / and
    // a, and walkToName adds b's.
    addOwner(held.owners, atSt.st_uid);
    Fd next(s.openat(at.fd, name, kDirectoryFlags));
    if (next.fd >= 0) {
      struct stat st{};
      if (s.fstat(next.fd, &st) != 0) fail(errno, "stat", path);
      // Reads atWorkingDirectory before it is cleared below. `at` has to move into held.parent
      // before `next` replaces it, or the stamp would have no directory to look in.
      held.inWorkingDirectory = atWorkingDirectory;
      held.parent = atWorkingDirectory ? Fd() : std::move(at);
      held.name = name;
      at = std::move(next);
      atSt = st;
      atWorkingDirectory = false;
      held.way.push_back(st);
      return;
    }
    // Kept because fstatat may overwrite errno. A plain file gives ENOTDIR just as a link may, so
    // only the second look tells them apart.
    const int e = errno;
    struct stat link{};
    if ((e != ENOTDIR && e != ELOOP) || s.fstatat(at.fd, name, &link, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISLNK(link.st_mode))
      throw DosError(e == EACCES || e == EPERM ? err::kPermissionDenied : err::kPathNotFound,
                     "no directory " + path + " (" + name + ")");
    if (!linkTrusted(atSt, link)) throw DosError(err::kPermissionDenied, "a link others planted " + path);
    // Forty links pass and the forty-first fails.
    if (++links > kMaxLinks) fail(ELOOP, "follow", path);
    const std::string to = linkText(s, at.fd, name);
    held.throughLink = true;
    // A relative text goes on from `at`, still the directory that holds the link. An absolute one
    // starts again at the root, with the owners and the way gathered so far kept.
    pushNames(todo, to);
    if (!to.empty() && to[0] == '/') startAt("/", false);
  }
};

std::shared_ptr<HeldDirectory> walkDirectory(Sys s, const std::string& path) {
  auto held = std::make_shared<HeldDirectory>();
  held->path = path;
  DirectoryWalk walk{s, path, *held, Fd(), {}, false};
  const bool absolute = !path.empty() && path[0] == '/';
  walk.startAt(absolute ? "/" : ".", !absolute);
  std::vector<std::string> todo;
  pushNames(todo, path);
  int links = 0;
  while (!todo.empty()) {
    const std::string name = todo.back();
    todo.pop_back();
    if (!name.empty() && name != ".") walk.step(name, todo, links);
  }
  held->fd = std::move(walk.at);
  held->st = walk.atSt;
  return held;
}

// Whether a held directory is still the one its walk judged.
bool stillAsWalked(Sys s, const HeldDirectory& held) {
  struct stat now{};
  int r = 0;
  // The look does not follow links, so a link put in the directory's place shows its own mode and
  // fails the comparison.
  if (held.inWorkingDirectory)
    r = s.fstatat(AT_FDCWD, held.name, &now, AT_SYMLINK_NOFOLLOW);
  else if (held.parent.fd >= 0)
    r = s.fstatat(held.parent.fd, held.name, &now, AT_SYMLINK_NOFOLLOW);
  else
    r = s.fstat(held.fd.fd, &now);
  return r == 0 && sameDirectory(now, held.st);
}

struct HeldCache {
  std::mutex lock;
  struct Entry {
    std::shared_ptr<const HeldDirectory> dir;
    std::uint64_t used = 0;
  };
  std::map<std::string, Entry> dirs;
  // A counter, not a time: a larger `used` means a later use. It changes only under `lock`.
  std::uint64_t clock = 0;

  void keep(const std::string& path, std::shared_ptr<const HeldDirectory> dir) {
    // Makes room first, so the map never exceeds kMaxHeld. Erasing drops the cache's share alone:
    // a PathWalk still holding the directory keeps it open.
    if (dirs.size() >= kMaxHeld) {
      auto oldest = std::min_element(dirs.begin(), dirs.end(),
                                     [](const auto& a, const auto& b) { return a.second.used < b.second.used; });
      dirs.erase(oldest);
    }
    dirs[path] = Entry{std::move(dir), ++clock};
  }
};

HeldCache& heldCache() {
  static HeldCache* cache = new HeldCache;  // never destroyed: used until the process ends
  return *cache;
}

std::string joinedPath(const std::string& dir, const std::string& name) {
  if (dir == "/") return "/" + name;
  return dir + "/" + name;
}

}  // namespace

std::shared_ptr<const HeldDirectory> holdDirectory(Sys s, const std::string& path) {
  HeldCache& cache = heldCache();
  // Held through the walk as well, so two threads asking for the same path do not both walk it. If
  // the walk throws, nothing is cached.
  const std::lock_guard<std::mutex> hold(cache.lock);
  if (auto it = cache.dirs.find(path); it != cache.dirs.end()) {
    if (stillAsWalked(s, *it->second.dir)) {
      it->second.used = ++cache.clock;
      return it->second.dir;
    }
    cache.dirs.erase(it);
  }
  std::shared_ptr<const HeldDirectory> held = walkDirectory(s, path);
  cache.keep(path, held);
  return held;
}

void forgetHeldDirectories() {
  HeldCache& cache = heldCache();
  const std::lock_guard<std::mutex> hold(cache.lock);
  cache.dirs.clear();
}

PathWalk walkToName(Sys s, const std::string& path) {
  PathWalk walk;
  walk.target = path;
  walk.dir = holdDirectory(s, parentOf(path));
  walk.name = baseNameOf(path);
  walk.owners = walk.dir->owners;
  // The last name is looked up in this directory, so its owner counts too.
  addOwner(walk.owners, walk.dir->st.st_uid);
  walk.throughLink = walk.dir->throughLink;
  walk.passed.push_back(walk.dir);
  return walk;
}

bool followLinkAtEnd(Sys s, PathWalk& walk, int& links) {
  struct stat st{};
  // A missing name counts as no link, which lets the walk end at a file yet to be made.
  if (s.fstatat(walk.dirFd(), walk.name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) return false;
  if (!linkTrusted(walk.dir->st, st)) throw DosError(err::kPermissionDenied, "a link others planted " + walk.target);
  if (++links > kMaxLinks) fail(ELOOP, "follow", walk.target);
  const std::string to = linkText(s, walk.dirFd(), walk.name);
  // A relative text is taken from the directory of the target: at "/b/f", the text "../c/x" gives
  // "/b/../c/x".
  PathWalk next = walkToName(s, !to.empty() && to[0] == '/' ? to : joinedPath(parentOf(walk.target), to));
  for (uid_t owner : walk.owners) addOwner(next.owners, owner);
  next.passed.insert(next.passed.begin(), walk.passed.begin(), walk.passed.end());
  next.throughLink = true;
  // Replaced only when the new walk is complete, so a throw above leaves `walk` as it was.
  walk = std::move(next);
  return true;
}

PathWalk walkPath(Sys s, const std::string& path) {
  PathWalk walk = walkToName(s, path);
  int links = 0;
  while (followLinkAtEnd(s, walk, links)) {
  }
  return walk;
}

bool statOnWay(Sys s, const std::string& path, struct stat& st, PathWalk* walked) {
  PathWalk walk;
  try {
    walk = walkPath(s, path);
  } catch (const DosError& e) {
    // A missing directory leaves `walked` untouched; a missing last name still sets it, so the
    // caller has the directory to create the file in.
    if (e.number() == err::kPathNotFound) return false;
    throw;
  }
  const bool found = s.fstatat(walk.dirFd(), walk.name, &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (!found && errno != ENOENT && errno != ENOTDIR) fail(errno, "stat", path);
  if (walked) *walked = std::move(walk);
  return found;
}

int unlinkOnWay(Sys s, const std::string& path) noexcept {
  try {
    // Stops short of a link at the end, so the link is removed and not what it leads to.
    const PathWalk walk = walkToName(s, path);
    return s.unlinkat(walk.dirFd(), walk.name, 0);
  } catch (...) {
    errno = EIO;
    return -1;
  }
}

PathWalk followLinks(const SystemCalls& sys, const std::string& path) {
  return sys.step("stat", path, [&](Sys s) { return walkPath(s, path); });
}

void checkOwnersRights(Sys, const PathWalk& walk, const struct stat* st, Want want) {
  // Root could do anything, and this process's own rights are the
  // system's to judge: only the others' are looked at.
  const uid_t me = Sys::effectiveUid();
  // With this process as 1000, owners 0, 1000 and 1001 leave just 1001 to check. If no one is
  // left, there is nothing to refuse.
  std::vector<uid_t> owners;
  for (uid_t owner : walk.owners)
    if (owner != me && owner != 0) owners.push_back(owner);
  if (const std::optional<uid_t> board = currentBoardOwner(); board && *board != me && *board != 0)
    addOwner(owners, *board);
  if (owners.empty()) return;
  // `st` may be null for Want::Create alone; any other want reads it.
  bool within = want == Want::Create ? withinOwnersRights(owners, walk.dir->st, walk.throughLink, want)
                                      : withinOwnersRights(owners, *st, walk.throughLink, want, &walk.dir->st);
  for (const auto& dir : walk.passed)
    for (const struct stat& passed : dir->way)
      within = within && withinOwnersRights(owners, passed, true, Want::Search);
  if (!within) throw DosError(err::kPermissionDenied, "beyond the board owner's rights " + walk.target);
}

void requireRegular(const struct stat& st, const std::string& path) {
  if (S_ISREG(st.st_mode)) return;
  const char* what = S_ISDIR(st.st_mode)                             ? "a directory"
                     : S_ISFIFO(st.st_mode)                          ? "a FIFO"
                     : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)    ? "a device"
                     : S_ISSOCK(st.st_mode)                          ? "a socket"
                                                                     : "not a plain file";
  throw DosError(err::kPathFileAccessError, std::string(what) + ", not a file: " + path);
}

}  // namespace wp::file_layer
