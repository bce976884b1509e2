#pragma once
// How the maintenance pass takes a White Pages file apart: the snapshot of
// a file cut into the lines it checks, the lines of a file too short to be
// checked, and the callsign a line stands for. Pure functions over bytes.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wp {

// The lines of a file as the pass took it when it opened the file. A line
// runs up to and including its CR, and the byte after that CR (the LF of a
// CR LF) is passed over; a last piece without a CR is a line of its own.
// Lines are taken while at least 20 bytes of the text and three blanks
// added to its end are left, so the last few bytes of a file are not
// checked unless they are a line's tail.
class PassSnapshot {
 public:
  explicit PassSnapshot(std::string content);
  // The next line to check; nothing when none is left.
  std::optional<std::string> nextLine();

 private:
  std::string text_;    // the file's bytes and three blanks
  std::size_t at_ = 0;  // the text before `at_` is used up
};

// What goes to the reject file for a file too short to be checked: each
// line holding a byte above 32 (blanks and controls alone are no text), cut
// at a CR or an LF so no text is lost from an entry, given a CR.
std::vector<std::string> shortFileEntries(std::string_view content);

// The callsign a line stands for: the first word, up to the first blank at
// or after the line's third character, with its leading blanks removed,
// less the two characters of its tag and the blanks at its end (which may
// leave it empty: "C~ "). Nothing when there is no such blank or the word
// is shorter than two characters.
std::optional<std::string> lineCallsign(std::string_view line);

// True when the record text a lookup read (with its closing blank) is the
// text of `line` itself, so the record checked belongs to this line. The CR
// that ends both is not compared: a last line of a file without a line end
// has none.
bool isOwnRecord(std::string_view lastRecordText, std::string_view line);

}  // namespace wp
