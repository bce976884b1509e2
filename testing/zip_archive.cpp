/*
 * Makes ZIP archives by running /usr/bin/python3 on one of two embedded scripts, passed with -c
 * and followed by their arguments. The scripts read member bytes from files, so content held in
 * memory first goes to side files beside the archive, which are removed after the run. One script
 * leaves the format to zipfile; the other packs the ZIP records itself so that one compressed
 * piece can be repeated. A missing or nonzero exit status becomes a std::runtime_error.
 */
#include "testing/zip_archive.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "testing/child_process.h"

namespace wp {

namespace {
// Under -c, sys.argv[0] is "-c" itself, so the pairs start at index 3. One member makes five
// entries and the single index 3.
const char kScript[] =
    "import sys, zipfile\n"
    "method = zipfile.ZIP_DEFLATED if sys.argv[2] == 'deflate' else zipfile.ZIP_STORED\n"
    "with zipfile.ZipFile(sys.argv[1], 'w', method) as z:\n"
    "    for i in range(3, len(sys.argv), 2):\n"
    "        z.write(sys.argv[i + 1], arcname=sys.argv[i])\n";

// The member's deflated data is one piece compressed once, ended by a full
// flush (after which the compressor starts afresh, so the same bytes stand
// for every repetition), written `times` times, then the final block.
const char kRepeatScript[] =
    "import struct, sys, zlib\n"
    "path, name, piece_file, times = sys.argv[1], sys.argv[2].encode(), sys.argv[3], int(sys.argv[4])\n"
    "piece = open(piece_file, 'rb').read()\n"
    "c = zlib.compressobj(9, zlib.DEFLATED, -15)\n"
    "once = c.compress(piece) + c.flush(zlib.Z_FULL_FLUSH)\n"
    "end = c.flush(zlib.Z_FINISH)\n"
    "crc = 0\n"
    "for _ in range(times):\n"
    "    crc = zlib.crc32(piece, crc)\n"
    "size, packed = len(piece) * times, len(once) * times + len(end)\n"
    "if size >= 1 << 32 or packed >= 1 << 32:\n"
    "    sys.exit('too large for a ZIP archive without its 64-bit extension')\n"
    "with open(path, 'wb') as f:\n"
    "    f.write(struct.pack('<IHHHHHIIIHH', 0x04034b50, 20, 0, 8, 0, 0x21, crc, packed, size, len(name), 0) + name)\n"
    "    for _ in range(times):\n"
    "        f.write(once)\n"
    "    f.write(end)\n"
    "    at = f.tell()\n"
    "    central = struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 20, 20, 0, 8, 0, 0x21, crc, packed, size,\n"
    "                          len(name), 0, 0, 0, 0, 0, 0) + name\n"
    "    f.write(central)\n"
    "    f.write(struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, 1, 1, len(central), at, 0))\n";
}  // namespace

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
    // Named by index, since member names may repeat or contain slashes.
    const std::string file = path + ".member" + std::to_string(i);
    // The temporary stream is closed at the end of this statement, so the bytes are written out
    // before python opens the file.
    std::ofstream(file, std::ios::binary) << members[i].second;
    files.emplace_back(members[i].first, file);
  }
  writeZipArchiveFromFiles(path, files, deflate);
  for (const auto& f : files) std::filesystem::remove(f.second);
}

void writeZipArchiveOfRepeatedText(const std::string& path, const std::string& name,
                                   const std::string& text, std::uint64_t bytes) {
  // With empty text the piece would never grow and the loop below would never end.
  if (text.empty()) throw std::runtime_error("nothing to repeat for " + path);
  std::string piece;
  // At least one copy, even of a text over 1 MiB. A text of 1000 bytes stops at 1048 copies, as
  // one more would pass 1048576.
  do piece += text;
  while (piece.size() + text.size() <= (std::size_t{1} << 20));
  // Rounds up: 3000000 bytes in pieces of 1048000 take 3, giving 3144000.
  const std::uint64_t times = (bytes + piece.size() - 1) / piece.size();
  const std::string pieceFile = path + ".piece";
  std::ofstream(pieceFile, std::ios::binary) << piece;
  ChildProcess python("/usr/bin/python3",
                      {"-c", kRepeatScript, path, name, pieceFile, std::to_string(times)});
  const auto status = python.wait(10 * 60 * 1000);
  // Removed before the status is looked at, so a failed script leaves no piece behind.
  std::filesystem::remove(pieceFile);
  if (!status || *status != 0) throw std::runtime_error("python3 could not write " + path);
}

}  // namespace wp
