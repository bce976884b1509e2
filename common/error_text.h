#pragma once
// The words for the system's error numbers: a fixed table of 63 numbers
// ("File NOT found" for 53, "Disk full" for 61, ...). The sorter's error
// handler shows them, and the programs' unattended runs name an error by
// its number and words.

#include <string_view>

namespace wp {

// The words for an error number; the empty text for a number without words.
std::string_view errorText(int number);

}  // namespace wp
