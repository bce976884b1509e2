// morvalin: the batch sorter, run from the board's directory. Without an
// argument it runs on the terminal, from its first screen, exactly as it
// always did; `--batch` runs the same sort without a terminal (see
// morvalin(1)).
#include <cstdio>
#include <string>

#include "platform/files/board_owner.h"
#include "platform/command_line.h"
#include "platform/system/dos_error.h"
#include "platform/files/files.h"
#include "platform/terminal_platform.h"
#include "platform/unattended_platform.h"
#include "sorter/sorter.h"

#ifndef MORVALIN_VERSION
#define MORVALIN_VERSION "0"
#endif

namespace {

constexpr const char* kUsage =
    "Usage: morvalin [-C DIR] [--batch]\n"
    "Sorts the White Pages files of the board and moves duplicate records to WPDUPE.DAT.\n"
    "Without an option it runs on the terminal from its first screen.\n"
    "  -C, --board DIR  change to the board's directory (where PARMS.ZQ is) first\n"
    "      --batch      sort without a terminal: asks nothing, sounds nothing, and\n"
    "                   prints one line with the summary's figures and the time taken;\n"
    "                   an error is written to ERROR.LOG and named on standard error\n"
    "      --help       this text\n"
    "      --version    the version\n"
    "Exit status: 0 done, 1 an error was reported, 2 a usage error.\n";

const wp::ProgramInfo kProgram{"morvalin", MORVALIN_VERSION, kUsage};

}  // namespace

int main(int argc, char** argv) {
  const wp::CommandLine line = wp::parseCommandLine(argc, argv, {{"batch", 0}}, kProgram);
  if (line.exitStatus) return *line.exitStatus;
  try {
    wp::actAsBoardOwner(".");
    wp::Files files(".");
    if (!line.options.empty()) {
      wp::UnattendedPlatform platform(files);
      return wp::runSorter(platform, wp::SorterStart::Unattended);
    }
    wp::TerminalPlatform platform(files);
    return wp::runSorter(platform);
  } catch (const wp::ProgramEnd& end) {
    return end.status;
  } catch (const wp::DosError& e) {  // before the board was opened
    std::fprintf(stderr, "%s: %s\n", "morvalin", e.what());
    return 1;
  }
}
