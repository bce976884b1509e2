#pragma once
// Turns the bytes a terminal sends into the keys of the programs (see
// keys.h): one byte 1..255 per character typed, and one kKeyNothing for
// every key that sends no single character.
//
//  - An escape sequence (cursor keys, function keys, Alt with a key: ESC [
//    ... final, ESC O x, ESC x) is one kKeyNothing, never several letters.
//  - A lone ESC is the key 27 once the escape timeout has run out with no
//    further byte (the caller calls timeout()); ESC ESC is 27 followed by
//    whatever the second ESC starts.
//  - DEL (127), which most terminals send for Backspace, is Backspace (8).
//  - LF is Enter (13); an LF right after a CR of the same chunk belongs to
//    it (a pasted CR LF line end is one Enter).
//  - NUL (Ctrl-Space) means nothing.
//  - In a UTF-8 locale a multi-byte character is its code page 437 byte,
//    or kKeyNothing when code page 437 lacks it; otherwise bytes 128..255
//    are keys as they come.
// Pure: no system calls; the terminal platform feeds it what read() gave.

#include <deque>
#include <optional>
#include <string_view>

namespace wp {

class KeyDecoder {
 public:
  explicit KeyDecoder(bool utf8) : utf8_(utf8) {}

  // Bytes that arrived together (one read).
  void feed(std::string_view bytes);
  // No byte came within the escape timeout: finishes what is pending (a
  // lone ESC becomes 27, a cut-off sequence one kKeyNothing).
  void timeout();
  // True while a sequence is unfinished: more bytes or timeout() will end it.
  bool pending() const { return state_ != State::kGround; }

  bool hasKey() const { return !keys_.empty(); }
  std::optional<int> peek() const;
  std::optional<int> take();

 private:
  enum class State { kGround, kEsc, kCsi, kCsiBracket, kSs3, kUtf8 };
  void byte(unsigned char b);
  void ground(unsigned char b);
  void finishUtf8();

  bool utf8_;
  State state_ = State::kGround;
  bool csiHasParams_ = false;
  bool lastWasCr_ = false;
  int utf8Left_ = 0;
  int utf8Len_ = 0;
  char32_t utf8Cp_ = 0;
  std::deque<int> keys_;
};

}  // namespace wp
