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

namespace wp {

// Called before each look at the disk ("stat" of a name, "scan" of a
// directory) with what is looked at; it may throw to make the look fail.
using PathLook = std::function<void(std::string_view what, std::string_view path)>;

std::string mapDosPath(std::string_view baseDir, std::string_view path, const PathLook& beforeLook = {});

}  // namespace wp
