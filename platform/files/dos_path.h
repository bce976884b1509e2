#pragma once
// DOS path mapping: how the file layer finds, on this machine, the files the
// programs name the DOS way. Paths taken from PARMS.ZQ are stored
// upper-cased ("\BBS\WP\0A.WP"); mapDosPath() maps them onto this machine:
//  - "\" is a separator like "/";
//  - a relative path is taken against `baseDir` (the current directory of
//    the program, or a test's folder);
//  - each component is matched against what exists: the exact name first,
//    then a case-insensitive match (ASCII letters; of several matches the
//    first in byte order); a component with no match is kept as written, so
//    a new file is created under the name the system gives it, and nothing
//    below a missing component is looked for;
//  - a path starting with "\" or "/" is absolute (from "/");
//  - a DOS drive prefix ("C:") is dropped: "C:\BBS" is "\BBS", "C:X" is
//    the relative "X". This machine has one tree, so the drive names nothing.
// "." and ".." are kept as written. The result never ends in "/" (but for
// "/" itself); an empty path is `baseDir`.

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace wp {

// Called before each look at the disk ("stat" of a name, "scan" of a
// directory) with what is looked at; it may throw to make the look fail.
using PathLook = std::function<void(std::string_view what, std::string_view path)>;

std::string mapDosPath(std::string_view baseDir, std::string_view path, const PathLook& beforeLook = {});

// The same mapping, with the directories it found remembered: each directory
// of a path is looked for once (a path in lower case under a directory of
// thousands of entries costs a scan of every ancestor), and only its last
// component is matched each time, but for a file name found in another
// letter case, which is remembered too. A Files keeps one for its whole run;
// when an operation on a mapped path fails because a directory on the way is
// gone (or a remembered name is), it asks for a fresh mapping, which replaces
// what was remembered, and tries again only when that gives another path. A
// directory that was not found is not remembered, so it is looked for again
// next time.
class DosPathMap {
 public:
  // What to look for again: nothing (what is remembered is used), the last
  // component only (a remembered name that is gone), or every component (a
  // remembered directory that is gone).
  enum class Fresh { None, Name, All };
  std::string map(std::string_view baseDir, std::string_view path, const PathLook& beforeLook = {},
                  Fresh fresh = Fresh::None);
  // True when the path's last component is one remembered (found in another
  // letter case).
  bool remembersName(std::string_view baseDir, std::string_view path) const;

 private:
  std::unordered_map<std::string, std::string> dirs_;   // baseDir NUL DOS directory -> machine directory
  std::unordered_map<std::string, std::string> names_;  // baseDir NUL DOS path -> machine path
};

}  // namespace wp
