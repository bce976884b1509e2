/*
 * Turns the configuration text into a ParmsConfig in one pass. Each line is trimmed, upper-cased
 * and matched against kKeys, and the part after "=" goes to store(), which converts it for its
 * field. Fields without a line keep their defaults, and a key met again overwrites its earlier
 * value.
 */
#include "common/parms.h"

#include <algorithm>
#include <array>

#include "common/byte_text.h"
#include "platform/text/text_lines.h"

namespace wp {
namespace {

constexpr std::size_t kMaxValueLength = 60;
constexpr int kPlainKeyLinesToStop = 6;
constexpr int kSizeCeiling = 32000;

enum class Field { wpDir, wpFileType, wpFileSize, boardSign, hLookupFile, userFile, msgFile, msgDir, boardHierAddr };

struct Key {
  std::string_view text;
  Field field;
  bool plain;  // plain keys count towards the stop after six lines
};

// Compared in this order; the first key that is a prefix of the line wins.
constexpr std::array<Key, 9> kKeys{{
    {";ZQWPAG_DIR", Field::wpDir, false},
    {";WP_FILE_TYPE", Field::wpFileType, false},
    {";WP_FILE_SIZE", Field::wpFileSize, false},
    {"ZQ_SIGN", Field::boardSign, true},
    {"H_LOOKUP_FILE", Field::hLookupFile, true},
    {"USER_FILE", Field::userFile, true},
    {"MSG_FILE", Field::msgFile, true},
    {"MSG_DIR", Field::msgDir, true},
    {"ZQ_HIER_ADDR", Field::boardHierAddr, true},
}};

// The file keeps a signed 16-bit number; a value beyond that range is held
// at its nearest end instead of ending the program.
int sixteenBit(long long value) {
  return static_cast<int>(std::clamp<long long>(value, -32768, 32767));
}

void store(ParmsConfig& parms, Field field, std::string_view value) {
  switch (field) {
    case Field::wpDir: parms.wpDir = trimBlanks(value); break;
    // "SMALL" is kept as "S"; a blank value leaves the type empty, replacing the default.
    case Field::wpFileType: parms.wpFileType = std::string(trimLeadingBlanks(value).substr(0, 1)); break;
    case Field::wpFileSize:
      // Rounded first, then held to 16 bits: 40000 becomes 32767, which parseParms() lowers to
      // 32000 when it bounds.
      parms.wpFileSize = sixteenBit(roundHalfEven(leadingNumber(trimBlanks(value))));
      break;
    case Field::boardSign: parms.boardSign = trimBlanks(value); break;
    case Field::hLookupFile: parms.hLookupFile = trimBlanks(value); break;
    case Field::userFile: parms.userFile = trimBlanks(value); break;
    case Field::msgFile: parms.msgFile = trimBlanks(value); break;
    case Field::msgDir: parms.msgDir = trimBlanks(value); break;
    case Field::boardHierAddr: parms.boardHierAddr = trimBlanks(value); break;
  }
}

}  // namespace

ParmsConfig parseParms(std::string_view text, bool boundSize) {
  ParmsConfig parms;
  int plainKeyLines = 0;
  std::string_view rest = text;
  // Lines are counted, not different keys: a plain key given twice counts twice. Whatever follows
  // the sixth is not read, the ";" keys included.
  while (!rest.empty() && plainKeyLines < kPlainKeyLinesToStop) {
    std::string_view line = withoutTrailingCr(nextLfLine(rest));

    line = trimLeadingBlanks(line);
    const std::string upper = upperCaseAscii(line);
    const Key* matched = nullptr;
    for (const Key& key : kKeys) {
      // A prefix is enough, so "USER_FILES=X" sets the user file; a line shorter than the key
      // cannot match.
      if (std::string_view(upper).substr(0, key.text.size()) == key.text) {
        matched = &key;
        break;
      }
    }
    if (!matched) continue;

    std::string_view value(upper);
    const std::size_t equals = value.find('=');
    // Without "=" the value is the whole line, key included.
    if (equals != std::string_view::npos) value.remove_prefix(equals + 1);
    // Cut before store() trims, so blanks right after the "=" use up some of the 60.
    value = value.substr(0, kMaxValueLength);
    store(parms, matched->field, value);
    if (matched->plain) ++plainKeyLines;
  }
  // Zero, which is also what a text without a number gives, becomes the ceiling; a negative size
  // stays.
  if (boundSize && (parms.wpFileSize == 0 || parms.wpFileSize > kSizeCeiling)) parms.wpFileSize = kSizeCeiling;
  return parms;
}

ParmsConfig loadParms(Files& files, bool boundSize) {
  return parseParms(files.readSettings(kParmsFileName), boundSize);
}

}  // namespace wp
