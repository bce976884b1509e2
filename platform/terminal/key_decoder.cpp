#include "platform/terminal/key_decoder.h"

#include "platform/text/cp437.h"
#include "platform/terminal/keys.h"

namespace wp {

void KeyDecoder::feed(std::string_view bytes) {
  for (char c : bytes) byte(static_cast<unsigned char>(c));
  // A CR LF pair is only one Enter when both came together.
  lastWasCr_ = false;
}

void KeyDecoder::timeout() {
  switch (state_) {
    case State::kGround:
      return;
    case State::kEsc:
      keys_.push_back(27);
      break;
    default:  // a sequence or a character cut off
      keys_.push_back(kKeyNothing);
      break;
  }
  state_ = State::kGround;
}

std::optional<int> KeyDecoder::peek() const {
  if (keys_.empty()) return std::nullopt;
  return keys_.front();
}

std::optional<int> KeyDecoder::take() {
  if (keys_.empty()) return std::nullopt;
  int k = keys_.front();
  keys_.pop_front();
  return k;
}

void KeyDecoder::byte(unsigned char b) {
  switch (state_) {
    case State::kGround:
      ground(b);
      return;
    case State::kEsc:
      if (b == 27) {
        keys_.push_back(27);  // the first ESC was a key; the second starts anew
      } else if (b == '[') {
        state_ = State::kCsi;
        csiHasParams_ = false;
      } else if (b == 'O') {
        state_ = State::kSs3;
      } else {
        keys_.push_back(kKeyNothing);  // Alt with a key
        state_ = State::kGround;
      }
      return;
    case State::kCsi:
      if (b == '[' && !csiHasParams_) {
        state_ = State::kCsiBracket;  // Linux console F1..F5: ESC [ [ A..E
      } else if (b >= 0x20 && b <= 0x3F) {
        csiHasParams_ = true;
      } else if (b >= 0x40 && b <= 0x7E) {
        keys_.push_back(kKeyNothing);
        state_ = State::kGround;
      } else {
        // Not a well-formed sequence: it ends here and the byte counts anew.
        keys_.push_back(kKeyNothing);
        state_ = State::kGround;
        ground(b);
      }
      return;
    case State::kCsiBracket:
      keys_.push_back(kKeyNothing);
      state_ = State::kGround;
      if (b < 0x20 || b > 0x7E) ground(b);
      return;
    case State::kSs3:
      if (b >= '0' && b <= ';') return;  // modifier digits some terminals add
      keys_.push_back(kKeyNothing);
      state_ = State::kGround;
      if (b < 0x20 || b > 0x7E) ground(b);
      return;
    case State::kUtf8:
      if ((b & 0xC0) != 0x80) {
        keys_.push_back(kKeyNothing);
        state_ = State::kGround;
        ground(b);
        return;
      }
      utf8Cp_ = (utf8Cp_ << 6) | (b & 0x3F);
      if (--utf8Left_ == 0) finishUtf8();
      return;
  }
}

void KeyDecoder::ground(unsigned char b) {
  bool afterCr = lastWasCr_;
  lastWasCr_ = (b == 13);
  if (b == 27) {
    state_ = State::kEsc;
    return;
  }
  if (b == 10) {
    if (!afterCr) keys_.push_back(kKeyEnter);
    return;
  }
  if (b == 127) {
    keys_.push_back(kKeyBackspace);
    return;
  }
  if (b == 0) {
    keys_.push_back(kKeyNothing);
    return;
  }
  if (b < 0x80 || !utf8_) {
    keys_.push_back(b);
    return;
  }
  if (b >= 0xC2 && b <= 0xDF) {
    utf8Left_ = 1;
    utf8Cp_ = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    utf8Left_ = 2;
    utf8Cp_ = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    utf8Left_ = 3;
    utf8Cp_ = b & 0x07;
  } else {
    keys_.push_back(kKeyNothing);  // a byte no UTF-8 character starts with
    return;
  }
  utf8Len_ = utf8Left_ + 1;
  state_ = State::kUtf8;
}

void KeyDecoder::finishUtf8() {
  state_ = State::kGround;
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  std::optional<unsigned char> ch;
  if (utf8Cp_ >= kLeast[utf8Len_] && utf8Cp_ <= 0x10FFFF) ch = unicodeToCp437(utf8Cp_);
  // A typed smiley or house glyph is no control key.
  if (ch && (*ch < 32 || *ch == 127)) ch.reset();
  keys_.push_back(ch ? *ch : kKeyNothing);
}

}  // namespace wp
