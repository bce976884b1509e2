#pragma once
// Completion of a bare home-BBS callsign from the board's hierarchical-address
// lookup file (hLookupFile), e.g. N0HUB -> N0HUB.#NOCAL.CA.USA.NA.
//
// The file is searched for the callsign (the key, used as given: neither
// trimmed nor upper-cased); the word that follows the word holding the first
// occurrence is appended to the key. The file is read in pieces of
// kHierPieceSize bytes, so memory stays bounded by the piece size whatever
// the file's size:
//  - while at least a piece's worth remains (only for files longer than one
//    piece), a full piece is read, upper-cased, stripped of leading control
//    characters and cut back to its last line feed; the next piece starts
//    right after that line feed. A full piece holding no line feed at all (a
//    line of a piece's length or more) is searched as it stands, as one line
//    cut at the piece end, and the next piece starts right after it, so the
//    scan always moves on and ends;
//  - the rest (the whole file when it fits in one piece) is the final piece:
//    not upper-cased, stripped of control characters at its start and of
//    control characters and blanks at its end, then closed with CR LF.
//
// Completions read from the file are remembered in the run's table
// (MaintenanceState::hierAddressCache: at most kHierCacheSize entries,
// upper-cased); a key found there is completed without opening the file.

#include <cstddef>
#include <string>
#include <string_view>

#include <vector>

#include "common/board_writer.h"
#include "editor/editor_state.h"

namespace wp {

inline constexpr std::size_t kHierPieceSize = 10000;
inline constexpr std::size_t kHierWindow = 80;
inline constexpr std::size_t kHierCacheSize = 50;

// The table's completion: true, and homeBoard the entry that starts with
// it and "." (blanks off both ends), when there is one.
bool completeFromTable(const std::vector<std::string>& cache, std::string& homeBoard);
// The search of the lookup file: on a match homeBoard becomes key + word
// (and the table remembers it while it has room); otherwise it is left
// unchanged. A missing lookup file is created empty through the writer;
// other file errors (an empty name among them) leave as DosError.
void completeFromFile(Files& files, BoardWriter& writer, std::string_view lookupFile,
                      std::vector<std::string>& cache, std::string& homeBoard);

// Both, with one line at the cursor: "Hier.Address  on file  for " with the
// completion when the table answers, "Looking up Hier.Address for " with the
// key (before the search) otherwise.
void lookupHierAddress(EditorState& ed, BoardWriter& writer, std::string& homeBoard);

}  // namespace wp
