#pragma once
// The maintenance pass on the screens: its progress lines in the work area
// (rows 1 to 24, scrolling), the questions on the two bottom rows, the
// one-second pauses after a removal or a change, the pause between records
// and the summary, exactly as the maintenance menu's pass has always shown
// them. The decisions are pass_judgement.h's; this face only draws them
// and asks.

#include "editor/maintenance_pass.h"

namespace wp {

class ScreenPassFace : public PassFace {
 public:
  ScreenPassFace(EditorState& ed, BoardWriter& writer) : ed_(ed), writer_(writer) {}

  void passStarts() override;
  void fileStarts(int fileNumber) override { fileNumber_ = fileNumber; }
  char answer(const Verdict& v, const LineFacts& facts) override;
  std::string completeHome(const std::string& homeBoard) override;
  WpRecord fillBlanks(const WpRecord& record, std::string_view shownText) override;
  void repaired(const Verdict& v) override;
  void filled(const Verdict& v, const LineFacts& facts) override;
  void decided(const Verdict& v, const LineFacts& facts, long okCount) override;
  void settled(const Verdict& v) override;
  void fileBusy(const std::string& path) override;
  bool quitAtPause() override;
  void summary(long cleanedCount, long okCount) override;

 private:
  void rejected(const Verdict& v, const LineFacts& facts);
  void homeDecided(const Verdict& v, const LineFacts& facts);

  EditorState& ed_;
  BoardWriter& writer_;
  int fileNumber_ = 0;
};

}  // namespace wp
