#pragma once
// An invented licence entity file in the EN.dat layout, as large as the
// national one, for the callbook benchmark. Lines end in CR LF and carry
// all 30 fields, about 200 bytes each; about one line in twenty repeats an
// earlier call sign (a contact line or an updated licensee line), as the
// real file does. Deterministic: the same line count gives the same file.

#include <cstddef>
#include <string>
#include <vector>

namespace wp {

// Writes `lines` lines to `path`; returns the call sign of every 100th line
// (call signs that are in the file). Throws std::runtime_error on failure.
std::vector<std::string> writeEnDat(const std::string& path, std::size_t lines);

}  // namespace wp
