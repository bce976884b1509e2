#pragma once
// The small text rules the editor applies to what the operator types: blanks
// taken off both ends, letters a..z upper-cased. Bytes outside a..z (8-bit
// characters included) are kept as typed.

#include <string>
#include <string_view>

namespace wp {

// The text without blanks (code 32) at either end.
std::string trimBlanks(std::string_view text);
// The text with a..z turned into A..Z, every other byte unchanged.
std::string upperCaseAscii(std::string_view text);
// A callsign as every prompt takes it: blanks off both ends, upper-cased.
std::string normaliseCallsign(std::string_view typed);
// True when the text is empty or holds nothing but blanks.
bool isBlank(std::string_view text);

}  // namespace wp
