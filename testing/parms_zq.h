#pragma once
// Test support: the PARMS.ZQ text of a test board, written as a board's own
// file is: one setting a line, each ended by CR LF, in the order of the
// fields below. An empty field (a NUL file type) writes no line.
//
//   dir.write("PARMS.ZQ", parmsZq({.fileType = 'L', .hierAddr = ".#NOCAL.CA.USA.NA"}));

#include <string>

namespace wp {

struct ParmsZq {
  std::string wpDir = "WP\\";  // ;ZQWPAG_DIR=
  char fileType = 'S';         // ;WP_FILE_TYPE=: 'S' SMALL, 'L' MASTER/LARGE
  std::string sign = "N0HUB";  // ZQ_SIGN=
  std::string hierAddr{};      // ZQ_HIER_ADDR=
  std::string lookupFile{};    // H_LOOKUP_FILE=
  std::string more{};          // further lines, as they stand
};

inline std::string parmsZq(const ParmsZq& p = {}) {
  std::string text;
  const auto line = [&text](const char* key, const std::string& value) {
    if (!value.empty()) text += key + value + "\r\n";
  };
  line(";ZQWPAG_DIR=", p.wpDir);
  line(";WP_FILE_TYPE=", p.fileType ? std::string(1, p.fileType) : std::string());
  line("ZQ_SIGN=", p.sign);
  line("ZQ_HIER_ADDR=", p.hierAddr);
  line("H_LOOKUP_FILE=", p.lookupFile);
  return text + p.more;
}

}  // namespace wp
