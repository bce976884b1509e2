/*
 * Replays a queue of scripted keys in place of a keyboard and records tones and pauses instead of
 * performing them.
 */
#include "testing/scripted_platform.h"

namespace wp {

ScriptedPlatform::ScriptedPlatform(Files& files) : Platform(files) {}

ScriptedPlatform& ScriptedPlatform::key(int k) {
  script_.push_back({k, 0});
  return *this;
}

ScriptedPlatform& ScriptedPlatform::keys(std::string_view ks) {
  // Through unsigned char, so bytes above 127 do not become negative key codes.
  for (char c : ks) key(static_cast<unsigned char>(c));
  return *this;
}

ScriptedPlatform& ScriptedPlatform::line(std::string_view text) {
  keys(text);
  return key(kKeyEnter);
}

ScriptedPlatform& ScriptedPlatform::keyAfterLineEnds(int k, std::uint64_t lineEnds) {
  script_.push_back({k, lineEnds});
  return *this;
}

int ScriptedPlatform::waitKey() {
  present();
  // Takes the front key whatever its arrival count, so a key that polling never sees can still
  // answer a question. An empty script ends the program by exception instead of blocking the test.
  if (script_.empty()) {
    scriptRanOut_ = true;
    throw ProgramEnd{0};
  }
  const int k = script_.front().key;
  script_.pop_front();
  return k;
}

std::optional<int> ScriptedPlatform::pollKey() {
  if (!keyWaiting()) return std::nullopt;
  const int k = script_.front().key;
  script_.pop_front();
  return k;
}

bool ScriptedPlatform::keyWaiting() {
  // Only the front key is considered, so one not yet due holds back those queued behind it.
  return !script_.empty() && script_.front().arrivesAfter <= screen().lineEnds();
}

void ScriptedPlatform::tone(int hz, int ticks) { tones_.push_back({hz, ticks}); }

// Recorded as a tone of zero pitch and length, in order with the real tones.
void ScriptedPlatform::bell() { tones_.push_back({0, 0}); }

void ScriptedPlatform::pause(double seconds) { pauses_.push_back(seconds); }

std::optional<std::string> ScriptedPlatform::env(std::string_view name) {
  const auto it = env_.find(name);
  if (it == env_.end()) return std::nullopt;
  return it->second;
}

void ScriptedPlatform::multiplex(Registers& regs, std::string_view request, std::string* reply) {
  auto dir = env("XDG_RUNTIME_DIR");
  // Without a runtime directory the call returns with regs and reply untouched.
  if (!dir || dir->empty()) return;
  multiplexCall(*dir, regs, request, reply);
}

}  // namespace wp
