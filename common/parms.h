#pragma once
// PARMS.ZQ, the board's configuration file, as both programs read it: once,
// at start, read only. Every text value is upper-cased (a..z only) and at
// most 60 characters long.

#include <string>
#include <string_view>

#include "platform/files/files.h"

namespace wp {

inline constexpr const char* kParmsFileName = "PARMS.ZQ";

struct ParmsConfig {
  std::string wpDir;           // ";ZQWPAG_DIR": put verbatim before every WP file name
  std::string wpFileType = "S";  // ";WP_FILE_TYPE": "S" is the SMALL format
  int wpFileSize = 32000;      // ";WP_FILE_SIZE": read, bounded, never consulted
  std::string boardSign;       // "ZQ_SIGN"
  std::string hLookupFile;     // "H_LOOKUP_FILE"
  std::string userFile;        // "USER_FILE"
  std::string msgFile;         // "MSG_FILE"
  std::string msgDir;          // "MSG_DIR"
  std::string boardHierAddr;   // "ZQ_HIER_ADDR"

  bool smallFormat() const { return wpFileType == "S"; }
};

// The reading rule over the file's text (lines end at LF, a CR before it is
// dropped), without the final bounding of wpFileSize when `boundSize` is
// false (the sorter reads the size but neither bounds nor uses it).
ParmsConfig parseParms(std::string_view text, bool boundSize = true);

// Reads PARMS.ZQ from the current directory. Missing: error 53.
ParmsConfig loadParms(Files& files, bool boundSize = true);

}  // namespace wp
