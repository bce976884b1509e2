#pragma once
// What a terminal can do, asked of its terminfo entry (ncurses' libtinfo):
// the codes the renderer sends it (terminal_codes.h). A terminal without
// cursor addressing (dumb, a printing terminal), an unknown one, or none
// named at all cannot show the screens: then there are no codes, and `why`
// says so in one line for the operator.

#include <optional>
#include <string>

#include "platform/terminal/terminal_codes.h"

namespace wp {

struct TerminalEntry {
  std::optional<TerminalCodes> codes;
  std::string why;  // when there are none
};

// The entry of the terminal type `term` (the value of TERM; null when TERM
// is not set).
TerminalEntry readTerminalEntry(const char* term);

// The string capability `name` of the entry of `term`, its padding
// ("$<5>") taken out; empty when the entry lacks it. For the terminal's own
// strings beyond the renderer's (the cursor made visible again).
std::string terminalString(const char* term, const char* name);

}  // namespace wp
