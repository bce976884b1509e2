#pragma once
// The White Pages file set and its record lines: file names in the two
// capacity formats, the visiting order of whole-set passes, and the record
// operations. All texts are byte strings; nothing here touches the screen.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/parms.h"
#include "platform/files/files.h"

namespace wp {

struct WpRecord {
  std::string callsign;   // "C~"
  std::string homeBoard;  // "Q~"
  std::string lastOn;     // "O~" YYMMDD
  std::string expires;    // "E~" YYMMDD
  std::string name;       // "N~"
  std::string zip;        // "Z~"
  std::string location;   // "L~", the only field that may hold blanks
  bool operator==(const WpRecord&) const = default;
};

// The group character ('0'..'9') of a next-to-last character, or nothing.
std::optional<char> fileGroup(unsigned char c);

// The path of a callsign's file (callsign already upper-cased and trimmed),
// or nothing when no file can be formed: the next-to-last character has no
// group, the callsign is empty, or its last character would take the name
// out of wpDir or away from a plain file name ("/", "\", NUL, control
// characters).
std::optional<std::string> wpFileName(std::string_view callsign, const ParmsConfig& parms);

// One file of a whole-set pass.
struct WpFileRef {
  char letter;  // 'A'..'Z'
  char group;   // '0'..'9'
  std::string path;
};
// wpDir + group + letter + ".WP".
std::string wpFilePath(const ParmsConfig& parms, char group, char letter);
// The group characters of one letter in visiting order: "0".."9", or "0"
// alone in the SMALL format.
std::string_view groupsOf(const ParmsConfig& parms);
// Every file of the set in visiting order from `fromLetter` to 'Z'.
std::vector<WpFileRef> visitingOrder(const ParmsConfig& parms, char fromLetter = 'A');

// The whole file as bytes; a missing file is created empty.
std::string readWpFile(Files& files, std::string_view path);

// The position of the first "C~" + callsign + " " in the text.
std::optional<std::size_t> findRecord(std::string_view text, std::string_view callsign);
// The record text at a found position: from its "C~" up to, not including,
// the first LF at or after it (a CR before that LF belongs to it).
std::string_view recordTextAt(std::string_view text, std::size_t pos);
// The record whose search text starts at pos.
WpRecord parseRecord(std::string_view text, std::size_t pos);
// The record line, CR LF included.
std::string formatRecordLine(const WpRecord& record);

// Whether a record line is stored (in place of the line of its key, or
// appended) or the line of its key removed.
enum class SaveKind { Store, Remove };

// The new file text after storing (or removing) `line` in `text`; the key
// is the line up to and including its first blank. Pure; storeRecordLine
// applies it to a file. A line appended after a last line that has no line
// end first gives that line its CR LF, so no record is glued onto another;
// removing a key found inside a line keeps that line's head, line end and
// all, for the same reason.
std::string applyRecordLine(std::string_view text, std::string_view line, SaveKind kind);
// The board lock: one lock file in the White Pages directory, VARNEL.LCK,
// that varnel (every session), morvalin and the maintenance pass take around
// every read-change-write of a White Pages file, so that none of them loses
// another's update. lockBoardOf() takes it for the directory of a White
// Pages file's path (Files::lockBoard: counted, waits a few seconds, then
// error 70).
inline constexpr const char* kBoardLockName = "VARNEL.LCK";
std::string boardLockPath(std::string_view wpPath);
[[nodiscard]] Files::Lock lockBoardOf(Files& files, std::string_view wpPath);

// Stores the line into its file (replace the first line holding the key, or
// append), or removes that line, under the board lock, on the file as it is
// then (read again inside the lock, and done again should a writer that
// takes no lock change it before the rename). Removing a key that is not
// there leaves the file byte for byte unchanged and does not rewrite it.
void storeRecordLine(Files& files, std::string_view path, std::string_view line, SaveKind kind);

// The text without its first line that is exactly `line`: `line` found at
// a line start and ending there, at its CR (when it ends with one) or at
// the end of the text, together with the LF after it. Nothing when the
// text holds no such line, or `line` is empty. Unlike a key, the whole text
// must match, so a line that holds the same callsign is never taken for it.
std::optional<std::string> withoutExactLine(std::string_view text, std::string_view line);
// Removes that line from the file, under the board lock and on the file as
// it is then, as storeRecordLine does. A file without it stays as it is and
// is not rewritten; an empty `line` does not even read it.
void removeExactLine(Files& files, std::string_view path, std::string_view line);

}  // namespace wp
