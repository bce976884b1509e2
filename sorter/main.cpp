// morvalin: the batch sorter on the real terminal, run from the board's
// directory. Command-line arguments are ignored.
#include <cstdio>

#include "platform/board_owner.h"
#include "platform/dos_error.h"
#include "platform/files.h"
#include "platform/terminal_platform.h"
#include "sorter/sorter.h"

int main() {
  try {
    wp::actAsBoardOwner(".");
    wp::Files files(".");
    wp::TerminalPlatform platform(files);
    return wp::runSorter(platform);
  } catch (const wp::ProgramEnd& end) {
    return end.status;
  } catch (const wp::DosError& e) {  // before the board was opened
    std::fprintf(stderr, "%s: %s\n", "morvalin", e.what());
    return 1;
  }
}
