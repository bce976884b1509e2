/*
 * Builds the mapped path in one pass, left to right: each component is looked up under the result
 * so far and then appended, so a name corrected for case steers the lookups after it. A directory
 * is scanned only when the exact name fails, and nothing is remembered between calls.
 */
#include "platform/dos_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

namespace wp {

namespace {

// Folds only A-Z, byte by byte, so the result does not depend on the locale.
bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto x = static_cast<unsigned char>(a[i]);
    auto y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::string mapDosPath(std::string_view baseDir, std::string_view path, const PathLook& beforeLook) {
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
    path.remove_prefix(2);

  std::string out;
  if (!path.empty() && (path[0] == '\\' || path[0] == '/')) {
    out = "";  // components are appended as "/name"
  } else {
    out = std::string(baseDir);
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    // A base of "/" becomes empty, or the first append would give "//name".
    if (out == "/") out.clear();
  }

  bool parentExists = true;
  std::size_t i = 0;
  while (i <= path.size()) {
    std::size_t j = i;
    while (j < path.size() && path[j] != '\\' && path[j] != '/') ++j;
    const std::string_view comp = path.substr(i, j - i);
    // Stepping past the separator before the empty check keeps a doubled or trailing separator
    // from looping forever.
    i = j + 1;
    if (comp.empty()) continue;
    const std::string dir = out.empty() ? "/" : out;
    std::string name(comp);
    if (parentExists && comp != "." && comp != "..") {
      const std::string exact = out + "/" + name;
      if (beforeLook) beforeLook("stat", exact);
      struct stat st{};
      // lstat, so a link whose target is gone still counts as an existing name.
      if (::lstat(exact.c_str(), &st) != 0) {
        if (beforeLook) beforeLook("scan", dir);
        std::vector<std::string> matches;
        if (DIR* d = ::opendir(dir.c_str())) {
          while (const dirent* e = ::readdir(d)) {
            if (sameIgnoringCase(e->d_name, comp)) matches.emplace_back(e->d_name);
          }
          ::closedir(d);
        }
        if (matches.empty()) {
          parentExists = false;  // nothing below a missing name can match
        } else {
          // readdir promises no order; taking the smallest makes the choice repeatable: "WP" wins
          // over "Wp".
          name = *std::min_element(matches.begin(), matches.end());
        }
      }
    }
    out += "/";
    out += name;
  }
  if (out.empty()) out = "/";
  return out;
}

}  // namespace wp
