/*
 * Makes a uniquely named directory for a test, reads and writes files inside it, and removes the
 * whole tree in the destructor. Every relative path goes through file(), which puts it under
 * path_, fixed once by the constructor.
 */
#include "testing/temp_dir.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace wp {

namespace fs = std::filesystem;

TempDir::TempDir() {
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset, which keeps the directory from landing in the root.
  std::string tmpl = (tmp && *tmp) ? tmp : "/tmp";
  tmpl += "/wp-test-XXXXXX";
  // mkdtemp() replaces the six X in place, so it needs the string's own writable buffer, and tmpl
  // then holds the real name.
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed under " + tmpl);
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests may leave closed-off directories behind; open them up so the
  // removal reaches everything.
  for (auto it = fs::recursive_directory_iterator(path_, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // A directory is opened up before increment() descends into it. Symbolic links are left out
    // because permissions() would follow them and change a target outside the tree.
    if (it->is_directory(ec) && !it->is_symlink(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(path_, ec);
}

std::string TempDir::file(std::string_view relPath) const {
  return path_ + "/" + std::string(relPath);
}

void TempDir::write(std::string_view relPath, std::string_view bytes) {
  const fs::path p = file(relPath);
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing first flushes the buffer, so a full disk also shows up in the check below.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

std::string TempDir::read(std::string_view relPath) const {
  const std::string p = file(relPath);
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + p);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool TempDir::exists(std::string_view relPath) const {
  std::error_code ec;
  // symlink_status() does not follow links, so a dangling link counts as existing.
  return fs::symlink_status(file(relPath), ec).type() != fs::file_type::not_found && !ec;
}

void TempDir::mkdir(std::string_view relPath) { fs::create_directories(file(relPath)); }

std::set<std::string> fileNamesIn(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

}  // namespace wp
