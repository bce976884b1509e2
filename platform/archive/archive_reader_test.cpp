/*
 * Checks ArchiveReader on ZIP files written to a temporary directory: members must arrive in order
 * with their exact bytes, read or passed over, deflated or stored, and a failed open must throw a
 * DosError that names the archive. The signature test startsLikeZipArchive is checked on plain
 * strings.
 */
#include "platform/archive/archive_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/system/dos_error.h"
#include "testing/temp_dir.h"
#include "testing/zip_archive.h"

namespace wp {
namespace {

// Reads a member in pieces of `piece` bytes.
std::string readMember(ArchiveReader& archive, std::size_t piece) {
  // A piece of 0 would end the loop at once, since read answers 0 to a request for no bytes.
  std::string out, buf(piece, '\0');
  while (std::size_t n = archive.read(buf.data(), buf.size())) out.append(buf, 0, n);
  return out;
}

TEST(ArchiveReader, MembersInOrderWhetherReadWholePassedOverOrStored) {
  TempDir dir;
  std::string big;
  // 388,890 bytes in all, so the stored member spans several of the reader's 64 KiB blocks.
  for (int i = 0; i < 20000; ++i) big += "EN|" + std::to_string(i) + "|||K1ABC|L\r\n";
  for (bool deflate : {true, false}) {
    SCOPED_TRACE(deflate ? "deflated" : "stored");
    writeZipArchive(dir.file("a.zip"), {{"AM.dat", "skipped"}, {"x/EN.dat", big}, {"HD.dat", ""}},
                    deflate);
    ArchiveReader archive(dir.file("a.zip"));
    std::string name;
    ASSERT_TRUE(archive.nextMember(name));
    EXPECT_EQ(name, "AM.dat");  // passed over unread
    ASSERT_TRUE(archive.nextMember(name));
    EXPECT_EQ(name, "x/EN.dat");
    // Pieces of 7 leave a last read of 5 bytes, so the count returned matters.
    EXPECT_EQ(readMember(archive, 7), big);
    // The member has ended, so read returns before it touches the null pointer.
    EXPECT_EQ(archive.read(nullptr, 0), 0u);
    ASSERT_TRUE(archive.nextMember(name));
    EXPECT_EQ(name, "HD.dat");
    EXPECT_EQ(readMember(archive, 4096), "");
    EXPECT_FALSE(archive.nextMember(name));
  }
}

TEST(ArchiveReader, MissingFileKeepsItsNumberAndOthersNameTheArchive) {
  TempDir dir;
  try {
    ArchiveReader archive(dir.file("none.zip"), "shown.zip");
    FAIL() << "opened";
  } catch (const DosError& e) {
    EXPECT_EQ(e.number(), err::kFileNotFound);
    EXPECT_NE(std::string(e.what()).find("shown.zip"), std::string::npos) << e.what();
  }
  dir.write("empty.zip", "");
  try {
    // An empty file opens but has no central directory.
    ArchiveReader archive(dir.file("empty.zip"));
    FAIL() << "opened";
  } catch (const DosError& e) {
    EXPECT_EQ(e.number(), err::kDeviceIoError);
    EXPECT_NE(std::string(e.what()).find(dir.file("empty.zip")), std::string::npos) << e.what();
  }
  EXPECT_TRUE(startsLikeZipArchive(std::string("PK\x03\x04rest", 8)));
  EXPECT_TRUE(startsLikeZipArchive(std::string("PK\x05\x06", 4)));
  EXPECT_FALSE(startsLikeZipArchive("PK"));
  EXPECT_FALSE(startsLikeZipArchive("EN|1|||K1ABC"));
}

}  // namespace
}  // namespace wp
