/*
 * Reads what a terminal can do from its terminfo entry and turns it into TerminalCodes.
 * readTerminalEntry() loads the entry, refuses it with a message if the screens could not work on
 * it, and otherwise lets codesOf() choose the family by comparing the cursor addressing string
 * with the ANSI form. An entry is loaded only while a LoadedEntry lives, so whatever is needed
 * later is copied out as strings first.
 */
#include "platform/terminal/terminal_entry.h"

#include <unistd.h>

#include <term.h>

#include <memory>

namespace wp {
namespace {

// The forms of the ANSI family (terminal_codes.h), as terminfo writes them.
constexpr const char* kAnsiCursorAddress = "\x1b[%i%p1%d;%p2%dH";
constexpr const char* kAnsiScrollRegion = "\x1b[%i%p1%d;%p2%dr";

// Padding is for terminals of a fixed speed; these writes are not timed.
std::string withoutPadding(const char* s) {
  std::string out;
  for (; s && *s; ++s) {
    if (s[0] == '$' && s[1] == '<') {
      const char* end = s;
      while (*end && *end != '>') ++end;
      if (*end == '>') {
        // Stops on the '>', which the loop's own step then passes, so "a$<5>b" becomes "ab". A
        // "$<" that is never closed is kept as text.
        s = end;
        continue;
      }
    }
    out += *s;
  }
  return out;
}

// One entry loaded as the current terminal, unloaded when this goes.
class LoadedEntry {
 public:
  explicit LoadedEntry(const char* term) {
    int status = 0;
    // Passing a status pointer makes setupterm return an error; with a null pointer it would print
    // a message and exit the program.
    loaded_ = ::setupterm(const_cast<char*>(term), STDOUT_FILENO, &status) == 0;  // OK
    status_ = status;
  }
  ~LoadedEntry() {
    // This frees whatever cur_term points to at that moment, so two LoadedEntry objects must not
    // be alive at once.
    if (loaded_) ::del_curterm(cur_term);
  }
  LoadedEntry(const LoadedEntry&) = delete;
  LoadedEntry& operator=(const LoadedEntry&) = delete;

  bool loaded() const { return loaded_; }
  bool noDatabase() const { return status_ == -1; }
  std::string string(const char* name) const {
    const char* s = ::tigetstr(const_cast<char*>(name));
    // tigetstr gives null for a capability the entry lacks and -1 for a name that is no string
    // capability; both become an empty string.
    return s == nullptr || s == reinterpret_cast<char*>(-1) ? std::string() : withoutPadding(s);
  }
  int number(const char* name) const { return ::tigetnum(const_cast<char*>(name)); }

 private:
  bool loaded_ = false;
  int status_ = 0;
};

// A parameterised string of the entry filled in (tiparm needs no loaded
// entry).
std::string filled(const std::string& capability, int a, int b = 0) {
  const char* s = ::tiparm(capability.c_str(), a, b);
  return s ? s : "";
}

TerminalCodes codesOf(const LoadedEntry& entry, const std::string& cup) {
  TerminalCodes codes;
  const std::string setaf = entry.string("setaf");
  const std::string setab = entry.string("setab");
  const int colours = entry.number("colors");
  // A missing number comes back negative, so it fails the test for 8 just as a small count does,
  // and colours are turned off.
  codes.colours = colours >= 8 && !setaf.empty() && !setab.empty() ? colours : 0;
  if (cup == kAnsiCursorAddress) {
    codes.family = TerminalCodes::Family::kAnsi;
    codes.scrollRegion = entry.string("csr") == kAnsiScrollRegion;
    return codes;
  }
  codes.family = TerminalCodes::Family::kTerminfo;
  codes.scrollRegion = false;
  // Terminfo parameters count from 0, and a %i in the string adds the 1 back: row 1, column 1 goes
  // in as 0, 0. The lambdas hold copies of the strings because they run after the entry is
  // unloaded.
  codes.cursorAddress = [cup](int row, int col) { return filled(cup, row - 1, col - 1); };
  codes.foreground = [setaf](int colour) { return filled(setaf, colour); };
  codes.background = [setab](int colour) { return filled(setab, colour); };
  codes.clearScreen = entry.string("clear");
  codes.plainAttributes = entry.string("sgr0");
  return codes;
}

}  // namespace

TerminalEntry readTerminalEntry(const char* term) {
  if (term == nullptr || *term == '\0')
    return {std::nullopt, "TERM is not set, so what the terminal can do is unknown"};
  const LoadedEntry entry(term);
  const std::string named = std::string("TERM=") + term;
  if (!entry.loaded() && entry.noDatabase())
    return {std::nullopt, named + ": no terminfo database was found (Debian's ncurses-base has one)"};
  if (!entry.loaded()) return {std::nullopt, named + ": the terminfo database has no such terminal"};
  const std::string cup = entry.string("cup");
  if (cup.empty())
    return {std::nullopt, named + ": this terminal cannot place the cursor, which the screens need"};
  // The ANSI family may lack a clear string, since codesOf() takes none from the entry for it.
  if (entry.string("clear").empty() && cup != kAnsiCursorAddress)
    return {std::nullopt, named + ": this terminal cannot clear its screen, which the screens need"};
  return {codesOf(entry, cup), ""};
}

std::string terminalString(const char* term, const char* name) {
  if (term == nullptr || *term == '\0') return "";
  const LoadedEntry entry(term);
  return entry.loaded() ? entry.string(name) : "";
}

}  // namespace wp
