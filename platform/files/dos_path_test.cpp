#include "platform/files/dos_path.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "testing/fault_sweep.h"
#include "testing/temp_dir.h"

namespace wp {
namespace {

std::string dosUpper(std::string path) {
  for (auto& ch : path) ch = ch == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return path;
}

TEST(DosPath, MapsOntoWhatExists) {
  TempDir dir;
  dir.write("bbs/Wp/0a.wp", "x");
  dir.write("bbs/Wp/0A.WP", "y");  // the exact name wins over a case match
  dir.write("Parms.zq", "p");
  const std::string root = dir.path();
  const struct {
    std::string dos;
    std::string machine;
  } cases[] = {
      {"BBS\\WP\\0B.WP", root + "/bbs/Wp/0B.WP"},  // directories matched, new file as written
      {"BBS\\WP\\0A.WP", root + "/bbs/Wp/0A.WP"},
      {"bbs/wp/0a.wp", root + "/bbs/Wp/0a.wp"},
      {"BBS\\WP\\0a.Wp", root + "/bbs/Wp/0A.WP"},  // first match in byte order
      {"PARMS.ZQ", root + "/Parms.zq"},
      {".\\PARMS.ZQ", root + "/./Parms.zq"},
      {"BBS\\..\\PARMS.ZQ", root + "/bbs/../Parms.zq"},
      {"BBS\\\\WP\\", root + "/bbs/Wp"},           // empty components and a trailing separator
      {"NEW\\SUB\\F.TXT", root + "/NEW/SUB/F.TXT"},
      {"C:PARMS.ZQ", root + "/Parms.zq"},          // a drive prefix is dropped
      {"", root},
      // Absolute paths, with and without a drive, from "/".
      {dosUpper(root + "/BBS/WP/0A.WP"), root + "/bbs/Wp/0A.WP"},
      {"C:" + dosUpper(root + "/BBS/WP/0A.WP"), root + "/bbs/Wp/0A.WP"},
      {"\\", "/"},
  };
  for (const auto& c : cases) EXPECT_EQ(mapDosPath(root, c.dos), c.machine) << c.dos;
  EXPECT_EQ(mapDosPath(root + "/", "PARMS.ZQ"), root + "/Parms.zq") << "a base with a trailing slash";
}

TEST(DosPath, LooksAtTheDiskOnlyWhereAMatchCanBeAndLetsALookFail) {
  TempDir dir;
  dir.write("Wp/0A.WP", "x");
  std::vector<std::string> looks;
  const PathLook record = [&](std::string_view what, std::string_view path) {
    looks.push_back(std::string(what) + " " + std::string(path.substr(dir.path().size())));
  };
  EXPECT_EQ(mapDosPath(dir.path(), "WP\\0A.WP", record), dir.file("Wp/0A.WP"));
  EXPECT_EQ(looks, (std::vector<std::string>{"stat /WP", "scan ", "stat /Wp/0A.WP"}));

  looks.clear();
  EXPECT_EQ(mapDosPath(dir.path(), "GONE\\SUB\\F.TXT", record), dir.file("GONE/SUB/F.TXT"));
  EXPECT_EQ(looks, (std::vector<std::string>{"stat /GONE", "scan "})) << "nothing below a missing name";

  const PathLook failing = [](std::string_view, std::string_view) { throw std::runtime_error("look failed"); };
  EXPECT_THROW(mapDosPath(dir.path(), "WP\\0A.WP", failing), std::runtime_error);
}

TEST(DosPathMap, LooksForEachDirectoryOnceAndAgainWhenAskedAfresh) {
  TempDir dir;
  dir.write("Wp/0A.WP", "x");
  dir.write("Wp/0b.wp", "y");
  std::vector<std::string> looks;
  const PathLook record = [&](std::string_view what, std::string_view path) {
    looks.push_back(std::string(what) + " " + std::string(path.substr(dir.path().size())));
  };
  DosPathMap map;
  EXPECT_EQ(map.map(dir.path(), "WP\\0A.WP", record), dir.file("Wp/0A.WP"));
  EXPECT_EQ(looks, (std::vector<std::string>{"stat /WP", "scan ", "stat /Wp/0A.WP"}));
  looks.clear();
  EXPECT_EQ(map.map(dir.path(), "WP\\0A.WP", record), dir.file("Wp/0A.WP"));
  EXPECT_EQ(looks, std::vector<std::string>{"stat /Wp/0A.WP"}) << "the directory is remembered";
  looks.clear();
  EXPECT_EQ(map.map(dir.path(), "WP\\0B.WP", record), dir.file("Wp/0b.wp"));
  EXPECT_EQ(looks, (std::vector<std::string>{"stat /Wp/0B.WP", "scan /Wp"}));
  looks.clear();
  EXPECT_EQ(map.map(dir.path(), "WP\\0B.WP", record), dir.file("Wp/0b.wp"));
  EXPECT_EQ(looks, std::vector<std::string>{}) << "a name found in another case is remembered";
  looks.clear();
  EXPECT_EQ(map.map(dir.path(), "WP\\NEW.WP", record), dir.file("Wp/NEW.WP"));
  EXPECT_EQ(map.map(dir.path(), "WP\\NEW.WP", record), dir.file("Wp/NEW.WP"));
  EXPECT_EQ(looks, (std::vector<std::string>{"stat /Wp/NEW.WP", "scan /Wp", "stat /Wp/NEW.WP", "scan /Wp"}))
      << "a name not found is looked for each time: it may be made meanwhile";

  // The directory renamed: the remembered path is stale until a fresh look.
  std::filesystem::rename(dir.file("Wp"), dir.file("wP"));
  EXPECT_EQ(map.map(dir.path(), "WP\\0A.WP"), dir.file("Wp/0A.WP"));
  EXPECT_EQ(map.map(dir.path(), "WP\\0A.WP", {}, DosPathMap::Fresh::All), dir.file("wP/0A.WP"));
  EXPECT_EQ(map.map(dir.path(), "WP\\0B.WP", {}, DosPathMap::Fresh::All), dir.file("wP/0b.wp"));
  EXPECT_EQ(map.map(dir.path(), "WP\\0B.WP"), dir.file("wP/0b.wp"));
  // A missing directory is not remembered.
  EXPECT_EQ(map.map(dir.path(), "GONE\\F.TXT"), dir.file("GONE/F.TXT"));
  dir.write("gone/f.txt", "z");
  EXPECT_EQ(map.map(dir.path(), "GONE\\F.TXT"), dir.file("gone/f.txt"));
}

// Through the file layer: an operation that fails on a remembered path is
// tried again on a fresh mapping, so a board whose directory changed its
// name's case while a program ran is still found.
TEST(DosPathMap, AFilesFindsADirectoryThatChangedItsNameCase) {
  TempDir dir;
  dir.write("Wp/0A.WP", "x");
  Files files(dir.path());
  EXPECT_EQ(files.readAll("WP\\0A.WP"), "x");
  std::filesystem::rename(dir.file("Wp"), dir.file("wp"));
  EXPECT_EQ(files.readAll("WP\\0A.WP"), "x");
  EXPECT_TRUE(files.exists("WP\\0A.WP"));
  files.replace("WP\\0A.WP", "y");
  EXPECT_EQ(dir.read("wp/0A.WP"), "y");
}

// A missing file in a remembered directory is just missing: asking for it
// again and again looks at that directory only, never again at the ones
// above it.
TEST(DosPathMap, AMissingFileCostsNoFreshLookAtTheDirectoriesAbove) {
  TempDir dir;
  dir.write("Board/Wp/0A.WP", "x");
  struct Looks : FileFaults {
    std::vector<std::string> seen;
    int beforeStep(std::string_view what, std::string_view path) override {
      if (what == "scan") seen.push_back(std::string(path));
      return 0;
    }
  } looks;
  Files files(dir.path(), &looks);
  EXPECT_TRUE(files.exists("BOARD\\WP\\0A.WP"));
  const std::size_t first = looks.seen.size();
  EXPECT_EQ(first, 2u) << "BOARD and WP found by a scan of their parents";
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(files.exists("BOARD\\WP\\0Z.WP"));
    EXPECT_EQ(errorNumberOf([&] { files.readAll("BOARD\\WP\\0Z.WP"); }), 53);
  }
  for (std::size_t i = first; i < looks.seen.size(); ++i)
    EXPECT_EQ(looks.seen[i], dir.file("Board/Wp")) << "only the directory of the missing name";
}

}  // namespace
}  // namespace wp
