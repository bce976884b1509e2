#pragma once
// The command line of a program of the board, read the same way by each:
// GNU long options (getopt_long) of the program's own, plus those every
// program takes:
//   -C DIR, --board DIR   change to the board's directory first (in the
//                         order given, each relative to the one before, as
//                         `make -C` and `git -C` do)
//   --help                the usage on standard output, status 0
//   --version             "PROGRAM VERSION" on standard output, status 0
// Words that are no option are the program's operands when it takes any
// (callbookd's files), wherever they stand, and "--" ends the options; in a
// program that takes none, such a word is a usage error. An option not
// known, an argument missing, a value given to an option that takes none:
// "PROGRAM: " and what is wrong, then the usage line (the first line of the
// usage text), on standard error; status 2. A directory that cannot be
// changed to: "PROGRAM: cannot change to DIR: " and the reason on standard
// error; status 1.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wp {

inline constexpr int kExitOk = 0;
inline constexpr int kExitError = 1;
inline constexpr int kExitUsage = 2;

// One option of a program's own: its long name, and how many arguments
// follow it (0, 1, or 2: the second is the next word of the command line).
struct OptionSpec {
  const char* name;
  int arguments;
};

// An option as given.
struct GivenOption {
  std::string name;
  std::vector<std::string> args;
};

struct CommandLine {
  std::vector<GivenOption> options;  // the program's own, in the order given
  std::vector<std::string> operands;  // the words that are no option, in order
  // Set when the program ends at once with this status (--help, --version,
  // a usage error, a board directory that cannot be had): what there was to
  // say has been said.
  std::optional<int> exitStatus;
};

struct ProgramInfo {
  std::string_view name;     // "varnel"
  std::string_view version;  // the package's version
  std::string_view usage;    // the usage line, then the lines --help adds
  bool takesOperands = false;  // words that are no option are its operands
};

CommandLine parseCommandLine(int argc, char** argv, const std::vector<OptionSpec>& own,
                             const ProgramInfo& program);

// A usage error found by the program itself (options that do not go
// together, an argument of the wrong form): said as above; returns 2.
int usageError(const ProgramInfo& program, std::string_view what);

}  // namespace wp
