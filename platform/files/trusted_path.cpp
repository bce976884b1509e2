#include "platform/files/trusted_path.h"

#include <climits>
#include <cerrno>

#include <algorithm>

#include "platform/system/dos_error.h"
#include "platform/files/file_descriptors.h"

namespace wp::file_layer {

namespace {

constexpr int kMaxLinks = 40;

std::string joined(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

// Pushes the names of `path` so that the first is taken first.
void pushNames(std::vector<std::string>& todo, const std::string& path) {
  std::vector<std::string> names;
  std::size_t from = 0;
  while (from <= path.size()) {
    const std::size_t slash = std::min(path.find('/', from), path.size());
    names.push_back(path.substr(from, slash - from));
    from = slash + 1;
  }
  todo.insert(todo.end(), names.rbegin(), names.rend());
}

// What is left of the walk, unlooked-at, after `at`: a name that is not
// there (a new file, or a missing directory the open will report).
std::string withRest(std::string at, std::vector<std::string>& todo) {
  while (!todo.empty()) {
    if (!todo.back().empty()) at += "/" + todo.back();
    todo.pop_back();
  }
  return at;
}

}  // namespace

PathWalk walkPath(Sys s, const std::string& path) {
  PathWalk walk;
  std::string done = !path.empty() && path[0] == '/' ? "/" : ".";
  struct stat dir{};
  if (s.stat(done, &dir) != 0) fail(errno, "stat", path);
  std::vector<std::string> todo;
  pushNames(todo, path);
  int links = 0;
  std::string at = done;
  while (!todo.empty()) {
    const std::string name = todo.back();
    todo.pop_back();
    if (name.empty() || name == ".") continue;
    if (std::find(walk.owners.begin(), walk.owners.end(), dir.st_uid) == walk.owners.end())
      walk.owners.push_back(dir.st_uid);
    const std::string next = joined(at, name);
    struct stat st{};
    if (s.lstat(next, &st) != 0) {
      if (errno != ENOENT && errno != ENOTDIR) fail(errno, "stat", path);
      at = withRest(next, todo);
      break;
    }
    if (!S_ISLNK(st.st_mode)) {
      at = next;
      dir = st;
      continue;
    }
    if (!linkTrusted(dir, st)) throw DosError(err::kPermissionDenied, "a link others planted " + next);
    if (++links > kMaxLinks) fail(ELOOP, "follow", path);
    char buf[PATH_MAX];
    const ssize_t n = s.readlink(next, buf, sizeof buf - 1);
    if (n < 0) fail(errno, "readlink", next);
    const std::string to(buf, static_cast<std::size_t>(n));
    walk.throughLink = true;
    pushNames(todo, to);
    if (!to.empty() && to[0] == '/') {
      at = "/";
      if (s.stat(at, &dir) != 0) fail(errno, "stat", path);
    }
  }
  walk.target = walk.throughLink ? at : path;
  return walk;
}

PathWalk followLinks(const SystemCalls& sys, const std::string& path) {
  return sys.step("stat", path, [&](Sys s) { return walkPath(s, path); });
}

void checkOwnersRights(Sys s, const PathWalk& walk, const struct stat* st, Want want) {
  bool within = true;
  if (want == Want::Create) {
    struct stat dir{};
    if (s.stat(parentOf(walk.target), &dir) != 0) fail(errno, "stat", walk.target);
    within = withinOwnersRights(walk.owners, dir, walk.throughLink, Want::Create);
  } else {
    within = withinOwnersRights(walk.owners, *st, walk.throughLink, want);
  }
  if (!within) throw DosError(err::kPermissionDenied, "beyond the board owner's rights " + walk.target);
}

}  // namespace wp::file_layer
