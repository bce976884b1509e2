#include "platform/files/dos_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "platform/text/ascii_case.h"
#include "platform/system/system_calls.h"

namespace wp {

namespace {

// Strips a DOS drive prefix ("C:").
std::string_view withoutDrive(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
    path.remove_prefix(2);
  return path;
}

// Where the mapping of `path` starts: "" (the root, components are appended
// as "/name") for an absolute path, `baseDir` without its trailing "/"
// otherwise.
std::string startOf(std::string_view baseDir, std::string_view path) {
  if (!path.empty() && (path[0] == '\\' || path[0] == '/')) return {};
  std::string out(baseDir);
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  if (out == "/") out.clear();
  return out;
}

// The caller's look as the fault plan of the seam: each look at the disk
// is a step that asks it first.
class LookAsSteps : public SystemFaults {
 public:
  explicit LookAsSteps(const PathLook& look) : look_(look) {}
  int beforeStep(std::string_view what, std::string_view path) override {
    if (look_) look_(what, path);
    return 0;
  }

 private:
  const PathLook& look_;
};

// The names in `dir` that match `comp` but for the case of ASCII letters.
std::vector<std::string> matchesIn(Sys s, const std::string& dir, std::string_view comp) {
  std::vector<std::string> matches;
  if (DIR* d = s.opendir(dir)) {
    while (const dirent* e = s.readdir(d)) {
      if (sameIgnoringAsciiCase(e->d_name, comp)) matches.emplace_back(e->d_name);
    }
    s.closedir(d);
  }
  return matches;
}

// Maps the components of `path` onto `out` (as startOf gives it). Returns
// whether every component was found.
bool mapOnto(std::string& out, std::string_view path, const PathLook& beforeLook) {
  LookAsSteps looks(beforeLook);
  const SystemCalls sys(&looks);
  bool parentExists = true;
  std::size_t i = 0;
  while (i <= path.size()) {
    std::size_t j = i;
    while (j < path.size() && path[j] != '\\' && path[j] != '/') ++j;
    const std::string_view comp = path.substr(i, j - i);
    i = j + 1;
    if (comp.empty()) continue;
    const std::string dir = out.empty() ? "/" : out;
    std::string name(comp);
    if (parentExists && comp != "." && comp != "..") {
      const std::string exact = out + "/" + name;
      struct stat st{};
      if (sys.step("stat", exact, [&](Sys s) { return s.lstat(exact, &st); }) != 0) {
        const std::vector<std::string> matches =
            sys.step("scan", dir, [&](Sys s) { return matchesIn(s, dir, comp); });
        if (matches.empty()) {
          parentExists = false;  // nothing below a missing name can match
        } else {
          name = *std::min_element(matches.begin(), matches.end());
        }
      }
    }
    out += "/";
    out += name;
  }
  return parentExists;
}

std::string finished(std::string out) { return out.empty() ? std::string("/") : out; }

// The key a DosPathMap remembers a DOS path under: the base it is taken
// against, a NUL, the path.
std::string keyOf(std::string_view baseDir, std::string_view path) {
  std::string key(baseDir);
  key += '\0';
  key.append(path);
  return key;
}

}  // namespace

std::string mapDosPath(std::string_view baseDir, std::string_view path, const PathLook& beforeLook) {
  path = withoutDrive(path);
  std::string out = startOf(baseDir, path);
  mapOnto(out, path, beforeLook);
  return finished(std::move(out));
}

bool DosPathMap::remembersName(std::string_view baseDir, std::string_view path) const {
  return names_.count(keyOf(baseDir, withoutDrive(path))) > 0;
}

std::string DosPathMap::map(std::string_view baseDir, std::string_view path, const PathLook& beforeLook,
                            Fresh fresh) {
  path = withoutDrive(path);
  const std::string nameKey = keyOf(baseDir, path);
  if (fresh != Fresh::None) {
    names_.erase(nameKey);
  } else if (const auto known = names_.find(nameKey); known != names_.end()) {
    return known->second;
  }

  const std::size_t sep = path.find_last_of("\\/");
  std::string out;
  if (sep == std::string_view::npos || sep == 0) {
    // A name in the base directory or in "/": no directory to remember.
    out = startOf(baseDir, path);
  } else {
    std::string key = keyOf(baseDir, path.substr(0, sep));
    auto it = dirs_.find(key);
    if (fresh == Fresh::All && it != dirs_.end()) {
      dirs_.erase(it);
      it = dirs_.end();
    }
    if (it != dirs_.end()) {
      out = it->second;
    } else {
      out = startOf(baseDir, path);
      if (!mapOnto(out, path.substr(0, sep), beforeLook)) {
        // Nothing below a missing directory is looked for.
        out += '/';
        out.append(path.substr(sep + 1));
        return finished(std::move(out));
      }
      dirs_.emplace(std::move(key), out);
    }
  }
  const std::string_view name = sep == std::string_view::npos ? path : path.substr(sep + 1);
  const std::size_t before = out.size();
  mapOnto(out, name, beforeLook);
  out = finished(std::move(out));
  // A name found in another letter case is remembered too (a board copied
  // from DOS has every file so); an exact one costs one look anyway.
  if (!name.empty() && out.size() > before && std::string_view(out).substr(before + 1) != name &&
      out.find('/', before + 1) == std::string::npos)
    names_[nameKey] = out;
  return out;
}

}  // namespace wp
