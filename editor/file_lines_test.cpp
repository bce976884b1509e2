// The chunked line reader under both line-end rules, with chunks small
// enough that every line end falls on a chunk border somewhere.
#include "editor/file_lines.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/system/dos_error.h"
#include "testing/fault_sweep.h"
#include "testing/temp_dir.h"

namespace wp {
namespace {

std::vector<std::string> readAll(FileLines& lines) {
  std::vector<std::string> out;
  while (std::optional<std::string> line = lines.next()) out.push_back(*line);
  return out;
}

TEST(FileLines, TheLineEndRuleIsTheCallers) {
  using Lines = std::vector<std::string>;
  struct Case {
    const char* what;
    std::string text;
    Lines crOrLf, cr;
  } cases[] = {
      {"empty", "", {}, {}},
      {"CR LF lines", "AB\r\nCD\r\n", {"AB", "CD"}, {"AB", "CD"}},
      {"last line without an end", "AB\r\nCD", {"AB", "CD"}, {"AB", "CD"}},
      {"an LF alone", "AB\nCD\r\n", {"AB", "CD"}, {"AB\nCD"}},
      {"a CR alone", "AB\rCD\r", {"AB", "CD"}, {"AB", "CD"}},
      {"an empty line", "\r\n\r\nX", {"", "", "X"}, {"", "", "X"}},
      {"LF CR is two ends, or text and an end", "A\n\rB", {"A", "", "B"}, {"A\n", "B"}},
      {"the CR entry of the reject file", "C~K1A \r\r\n", {"C~K1A ", ""}, {"C~K1A ", ""}},
  };
  TempDir dir;
  Files files(dir.path());
  for (std::size_t chunk : {1, 2, 3, 4096}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", chunk " + std::to_string(chunk));
      dir.write("F.WP", c.text);
      for (LineEnd rule : {LineEnd::CrOrLf, LineEnd::Cr}) {
        FileLines lines(rule, chunk);
        lines.open(files, "F.WP");
        EXPECT_EQ(lines.atEnd(), c.text.empty());
        EXPECT_EQ(readAll(lines), rule == LineEnd::Cr ? c.cr : c.crOrLf);
        EXPECT_TRUE(lines.atEnd());
      }
    }
  }
}

TEST(FileLines, SuspendedReadingGoesOnAtItsPlace) {
  TempDir dir;
  dir.write("F.WP", "ONE\r\nTWO\r\nTHREE\r\n");
  Files files(dir.path());
  FileLines lines(LineEnd::CrOrLf, 5);  // the first chunk holds the first line whole
  lines.open(files, "F.WP");
  EXPECT_EQ(lines.next(), "ONE");
  // Suspended, the file is closed: reading on opens it again by its name.
  lines.suspend();
  EXPECT_TRUE(lines.active());
  files.remove("F.WP");
  EXPECT_EQ(errorNumberOf([&] { lines.next(); }), err::kFileNotFound);
  dir.write("F.WP", "ONE\r\nTWO\r\nTHREE\r\n");
  EXPECT_EQ(lines.next(), "TWO");
  EXPECT_EQ(lines.next(), "THREE");
  EXPECT_EQ(lines.next(), std::nullopt);
  lines.close();
  EXPECT_FALSE(lines.active());

  // A file that shrinks after it was opened ends where it ends now.
  lines.open(files, "F.WP");
  dir.write("F.WP", "ONE\r\nT");
  EXPECT_EQ(readAll(lines), (std::vector<std::string>{"ONE", "T"}));
}

TEST(FileLines, AMissingFileIsAnError) {
  TempDir dir;
  Files files(dir.path());
  FileLines lines(LineEnd::Cr, 16);
  EXPECT_EQ(errorNumberOf([&] { lines.open(files, "NONE.REJ"); }), err::kFileNotFound);
}

}  // namespace
}  // namespace wp
