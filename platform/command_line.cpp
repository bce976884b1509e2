#include "platform/command_line.h"

#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace wp {

namespace {

constexpr int kBoardOption = 'C';
constexpr int kHelpOption = 0x101;
constexpr int kVersionOption = 0x102;
// Long-only values lie above 0xFF, clear of the short option characters; own option 3 gets 0x203.
constexpr int kOwnOptionBase = 0x200;

void writeTo(std::FILE* f, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), f);
  std::fflush(f);
}

// Without a line end, find gives npos and substr returns the whole text.
std::string_view usageLine(std::string_view usage) { return usage.substr(0, usage.find('\n')); }

bool changeToBoard(const ProgramInfo& program, const char* dir) {
  if (::chdir(dir) == 0) return true;
  // Saved first, since building the message could change errno.
  const int e = errno;
  writeTo(stderr, std::string(program.name) + ": cannot change to " + dir + ": " + std::strerror(e) + "\n");
  return false;
}

}  // namespace

int usageError(const ProgramInfo& program, std::string_view what) {
  writeTo(stderr, std::string(program.name) + ": " + std::string(what) + "\n" +
                      std::string(usageLine(program.usage)) + "\n");
  return kExitUsage;
}

namespace {

// getopt_long's table: the options every program takes, then the program's
// own, each known by kOwnOptionBase + its index.
std::vector<option> longOptionsOf(const std::vector<OptionSpec>& own) {
  std::vector<option> longOptions;
  longOptions.push_back({"board", required_argument, nullptr, kBoardOption});
  longOptions.push_back({"help", no_argument, nullptr, kHelpOption});
  longOptions.push_back({"version", no_argument, nullptr, kVersionOption});
  for (std::size_t i = 0; i < own.size(); ++i)
    longOptions.push_back({own[i].name, own[i].arguments > 0 ? required_argument : no_argument, nullptr,
                           kOwnOptionBase + static_cast<int>(i)});
  // getopt_long finds the end of the table by this all-zero entry.
  longOptions.push_back({nullptr, 0, nullptr, 0});
  return longOptions;
}

// What is wrong with the option `word` that getopt_long answered `c` ('?'
// or ':') to: a short option by its letter, a long one by its name.
std::string badOptionText(int c, const std::string& word, const std::vector<option>& longOptions) {
  const bool shortOption = optopt > 0 && optopt < 0x100;
  const std::string letter = shortOption ? "-" + std::string(1, char(optopt)) : "";
  if (c == ':') return "missing argument to " + (shortOption ? letter : word);
  if (shortOption) return "unknown option " + letter;
  const std::string name = word.substr(0, word.find('='));
  for (const option& o : longOptions)
    if (o.name && name == std::string("--") + o.name && o.has_arg == no_argument && name != word)
      return "option " + name + " takes no value";
  return "unknown option " + name;
}

}  // namespace

CommandLine parseCommandLine(int argc, char** argv, const std::vector<OptionSpec>& own,
                             const ProgramInfo& program) {
  const std::vector<option> longOptions = longOptionsOf(own);
  CommandLine line;
  // "+": the first word that is no option ends the options (it is then a
  // usage error, or the first operand of a program that takes operands,
  // which are then read wherever they stand); ":": a missing argument is
  // told apart from an unknown option, and getopt itself prints nothing.
  optind = 0;
  opterr = 0;
  const char* shortOptions = program.takesOperands ? ":C:" : "+:C:";
  for (;;) {
    const int c = getopt_long(argc, argv, shortOptions, longOptions.data(), nullptr);
    if (c == -1) break;
    // The word just read (getopt_long has moved past it and its argument).
    const std::string word = optind - 1 < argc && optind > 0 ? argv[optind - 1] : "";
    if (c == '?' || c == ':') {
      line.exitStatus = usageError(program, badOptionText(c, word, longOptions));
      return line;
    }
    if (c == kHelpOption) {
      writeTo(stdout, std::string(program.usage));
      line.exitStatus = kExitOk;
      return line;
    }
    if (c == kVersionOption) {
      writeTo(stdout, std::string(program.name) + " " + std::string(program.version) + "\n");
      line.exitStatus = kExitOk;
      return line;
    }
    if (c == kBoardOption) {
      if (!changeToBoard(program, optarg)) {
        line.exitStatus = kExitError;
        return line;
      }
      continue;
    }
    const OptionSpec& spec = own[static_cast<std::size_t>(c - kOwnOptionBase)];
    GivenOption given{spec.name, {}};
    if (spec.arguments > 0) given.args.emplace_back(optarg);
    if (spec.arguments > 1) {
      if (optind >= argc) {
        line.exitStatus = usageError(program, std::string("missing argument to --") + spec.name);
        return line;
      }
      given.args.emplace_back(argv[optind++]);
    }
    line.options.push_back(std::move(given));
  }
  if (program.takesOperands) {
    line.operands.assign(argv + optind, argv + argc);
  } else if (optind < argc) {
    line.exitStatus = usageError(program, std::string("unexpected argument ") + argv[optind]);
  }
  return line;
}

}  // namespace wp
