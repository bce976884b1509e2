#pragma once
// Test and benchmark support: real ZIP archives, deflated as the licence
// database publishes them, made by Python's zipfile (python3 of Debian), a
// writer of its own and not the reader under test.

#include <string>
#include <utility>
#include <vector>

namespace wp {

// Writes the archive `path` with the members in the order given: each pair
// is the member's name in the archive and the file whose bytes it holds.
// Members are deflated, or stored as they are when `deflate` is false.
// Throws std::runtime_error when the archive cannot be made.
void writeZipArchiveFromFiles(const std::string& path,
                              const std::vector<std::pair<std::string, std::string>>& members,
                              bool deflate = true);

// The same with each member's bytes given (pairs of name and content).
void writeZipArchive(const std::string& path,
                     const std::vector<std::pair<std::string, std::string>>& members,
                     bool deflate = true);

}  // namespace wp
