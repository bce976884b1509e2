// morvalin: the batch sorter on the real terminal, run from the board's
// directory. Command-line arguments are ignored.
#include "platform/files.h"
#include "platform/terminal_platform.h"
#include "sorter/sorter.h"

int main() {
  try {
    wp::Files files(".");
    wp::TerminalPlatform platform(files);
    return wp::runSorter(platform);
  } catch (const wp::ProgramEnd& end) {
    return end.status;
  }
}
