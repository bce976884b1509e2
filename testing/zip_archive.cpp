#include "testing/zip_archive.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "testing/child_process.h"

namespace wp {

namespace {
const char kScript[] =
    "import sys, zipfile\n"
    "method = zipfile.ZIP_DEFLATED if sys.argv[2] == 'deflate' else zipfile.ZIP_STORED\n"
    "with zipfile.ZipFile(sys.argv[1], 'w', method) as z:\n"
    "    for i in range(3, len(sys.argv), 2):\n"
    "        z.write(sys.argv[i + 1], arcname=sys.argv[i])\n";
}

void writeZipArchiveFromFiles(const std::string& path,
                              const std::vector<std::pair<std::string, std::string>>& members,
                              bool deflate) {
  std::vector<std::string> args{"-c", kScript, path, deflate ? "deflate" : "store"};
  for (const auto& [name, file] : members) {
    args.push_back(name);
    args.push_back(file);
  }
  ChildProcess python("/usr/bin/python3", args);
  const auto status = python.wait(30 * 60 * 1000);
  if (!status || *status != 0) throw std::runtime_error("python3 could not write " + path);
}

void writeZipArchive(const std::string& path,
                     const std::vector<std::pair<std::string, std::string>>& members,
                     bool deflate) {
  std::vector<std::pair<std::string, std::string>> files;
  for (std::size_t i = 0; i < members.size(); ++i) {
    const std::string file = path + ".member" + std::to_string(i);
    std::ofstream(file, std::ios::binary) << members[i].second;
    files.emplace_back(members[i].first, file);
  }
  writeZipArchiveFromFiles(path, files, deflate);
  for (const auto& f : files) std::filesystem::remove(f.second);
}

}  // namespace wp
