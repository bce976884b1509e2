// varnel: the White Pages editor on the terminal.
#include <cstdio>

#include "editor/editor.h"
#include "platform/board_owner.h"
#include "platform/dos_error.h"
#include "platform/files.h"
#include "platform/terminal_platform.h"

int main() {
  try {
    wp::actAsBoardOwner(".");
    wp::Files files;
    wp::TerminalPlatform pf(files);
    return wp::runEditor(pf);
  } catch (const wp::ProgramEnd& end) {
    return end.status;
  } catch (const wp::DosError& e) {  // before the board was opened
    std::fprintf(stderr, "%s: %s\n", "varnel", e.what());
    return 1;
  }
}
