#pragma once
// Test and benchmark support: real ZIP archives, deflated as the licence
// database publishes them, made by Python's zipfile (python3 of Debian), a
// writer of its own and not the reader under test.

#include <cstdint>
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

// An archive of one deflated member `name` that holds `text` repeated until
// it is at least `bytes` long (under 4 GiB), made without ever holding or
// writing the member unpacked: a piece of about 1 MiB of whole repetitions
// is deflated once and its compressed bytes written as often as needed.
// For loads of members far larger than the archive.
void writeZipArchiveOfRepeatedText(const std::string& path, const std::string& name,
                                   const std::string& text, std::uint64_t bytes);

}  // namespace wp
