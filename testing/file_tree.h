#pragma once
// Test support: every plain file under a directory by its path relative to
// it ("/" between components), with its bytes, so two states of a board
// can be compared byte for byte ("a dry run changes no byte").

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace wp {

inline std::map<std::string, std::string> fileTree(const std::string& root) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[fs::relative(entry.path(), root).generic_string()] =
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return files;
}

}  // namespace wp
