#include "editor/error_handler.h"

#include <string>

#include "common/error_text.h"
#include "platform/text/ascii_case.h"

namespace wp {
namespace {

bool mentionsParms(std::string_view detail) {
  std::string upper(detail);
  for (char& c : upper) c = upperAscii(c);
  return upper.find("PARMS.ZQ") != std::string::npos;
}

}  // namespace

int onError(EditorState& ed, int number, std::string_view detail) {
  const std::string digits = std::to_string(number);
  // The report's one line: the screen's message without its decoration,
  // with the error's words.
  const std::string words = "ERROR # " + digits + " " + std::string(errorText(number));
  // The screen names PARMS.ZQ for every missing file, as it always has; the
  // report line does so only when the detail does not name another file, so
  // a missing input of an unattended run is not taken for the configuration.
  const bool parms = (number == 52 || number == 53) && (detail.empty() || mentionsParms(detail));
  std::string report = parms ? "Cant find PARMS.ZQ (" + words + ")" : words;
  // The detail's own "error N: " would only repeat the number.
  const std::string own = "error " + digits + ": ";
  if (detail.substr(0, own.size()) == own) detail.remove_prefix(own.size());
  if (!detail.empty()) report += " [" + std::string(detail) + "]";
  ed.pf.reportError(report);
  // No file stays open between calls: nothing to close.
  ed.pf.bell();
  ScreenModel& screen = ed.screen();
  screen.locate(24, 1);
  if (number == 52 || number == 53) {
    // The configuration file is named whatever file the failure concerned:
    // the message has always read so.
    screen.write("Cant find ");
    screen.print("PARMS.ZQ");
    screen.newLine();
    screen.locate(25, 1);
    return kErrorExitStatus;
  }
  screen.newLine();
  screen.write("*** Tesmar *** ERROR # > ");
  screen.write(digits);
  if (number == 14) {
    screen.print("Out of string space, filesize too large");
  }
  return kErrorExitStatus;
}

}  // namespace wp
