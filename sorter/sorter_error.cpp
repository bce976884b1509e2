#include "sorter/sorter_error.h"

#include <new>

#include "platform/system/dos_error.h"
#include "common/byte_text.h"

namespace wp {

namespace {



constexpr const char* kCrLf = "\r\n";

std::string screenLine(int number) {
  return "Execution Error #" + numberShown(number) + " " + std::string(errorText(number));
}

}  // namespace


std::string errorLogEntry(int number, std::string_view lastFileOpened) {
  std::string entry = "*** Morvalin *** Execution error #" + numberAsText(number) + kCrLf;
  entry += kCrLf;
  entry += kCrLf;
  if (!lastFileOpened.empty()) {
    entry += "Last file opened ";
    entry += lastFileOpened;
    entry += kCrLf;
  }
  entry += std::string(66, '-') + kCrLf;
  return entry;
}

void sorterError(Platform& platform, int number, std::string_view lastFileOpened) {
  ScreenModel& screen = platform.screen();
  screen.clear();
  screen.locate(12, 12);
  screen.print(screenLine(number));
  // Files never stay open between calls, so there is nothing to close.
  platform.bell();
  // One append: the entry lands whole or, when the write fails, not at all.
  // The failure is only named, never handled again: the error being
  // reported may well be the full disk that stops the log too.
  int logError = 0;
  try {
    platform.files().append(kErrorLogName, errorLogEntry(number, lastFileOpened));
  } catch (const DosError& e) {
    logError = e.number();
  } catch (const std::bad_alloc&) {
    logError = err::kOutOfMemory;
  }
  std::string line = "Execution error #" + numberAsText(number) + " " + std::string(errorText(number));
  if (!lastFileOpened.empty()) line += ", last file opened " + std::string(lastFileOpened);
  platform.reportError(line);
  if (logError != 0) {
    screen.locate(14, 12);
    screen.print(std::string(kErrorLogName) + " not written: " + screenLine(logError));
    platform.reportError(std::string(kErrorLogName) + " not written: " + screenLine(logError));
  }
  platform.present();
}

}  // namespace wp
