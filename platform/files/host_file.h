#pragma once
// A file of this machine's own, named by its path as given: a setting the
// machine keeps for a program (the upkeep's settings under ~/.config), not
// a file of the board. Its name is taken literally, with no DOS path
// mapping, so a "\" in it (the "\x2d" of a name `systemd-escape` made) is
// part of the name, not a separator.

#include <optional>
#include <string>

namespace wp {

// The whole file, at most 64 KiB (error 14 above); nothing when no file of
// that name is there (no directory either). Any other failure is a
// DosError with the system's error number.
std::optional<std::string> readHostFile(const std::string& path);

}  // namespace wp
