// varnel: the White Pages editor on the terminal.
#include "editor/editor.h"
#include "platform/files.h"
#include "platform/terminal_platform.h"

int main() {
  try {
    wp::Files files;
    wp::TerminalPlatform pf(files);
    return wp::runEditor(pf);
  } catch (const wp::ProgramEnd& end) {
    return end.status;
  }
}
