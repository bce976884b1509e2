#pragma once
// Test support: a fresh directory under $TMPDIR (or /tmp), removed with all
// it holds when the object goes. Tests use it as the board directory:
//   TempDir dir; dir.write("PARMS.ZQ", "..."); Files files(dir.path());
// Relative paths are taken inside the directory, "/" as the separator;
// write() makes missing parent directories. Failures throw
// std::runtime_error (a broken test set-up, not a condition under test).

#include <set>
#include <string>
#include <string_view>

namespace wp {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + relPath.
  std::string file(std::string_view relPath) const;

  void write(std::string_view relPath, std::string_view bytes);
  std::string read(std::string_view relPath) const;
  bool exists(std::string_view relPath) const;
  void mkdir(std::string_view relPath);

 private:
  std::string path_;
};

// The names of the entries of a directory (no "." or ".."), for checks that
// no temporary file was left behind.
std::set<std::string> fileNamesIn(const std::string& dir);

}  // namespace wp
