#pragma once
// Test support: what became of a White Pages file's records after a run of
// a program that may remove some of them to VARNEL.REJ (a whole run, one
// killed, or one that failed at a step). A record is kept while a line of
// the file starts with its key, and rejected while VARNEL.REJ holds its
// entry; one that is neither is lost.
//
//   const RecordFate fate = fateOfRecords(before, after, rejects);
//   EXPECT_TRUE(fate.lost.empty());           // or expectNoRecordLost()

#include <string>
#include <string_view>
#include <vector>

namespace wp {

// The lines of a text, each with its LF (and any CR before it); text after
// the last LF is a last line of its own. `whole`, when given, tells whether
// the text ends in an LF (or is empty).
std::vector<std::string> linesWithEnds(std::string_view text, bool* whole = nullptr);

// The key a record line is found by: its text up to and including the
// first blank ("C~K1ABC ").
std::string recordKey(std::string_view line);

// The VARNEL.REJ entry of a record line: the line without its LF (its CR
// kept), then CR LF.
std::string rejectEntryOf(std::string_view line);

struct RecordFate {
  std::vector<std::string> lost;  // the lines of the records lost
  int rejected = 0;               // how many have their entry in VARNEL.REJ
};

// The fate of each record line of `before` (a file's text before the run),
// given the file's text `after` it and the text of VARNEL.REJ.
RecordFate fateOfRecords(std::string_view before, std::string_view after, std::string_view rejects);

}  // namespace wp
