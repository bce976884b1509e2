#include "platform/unattended_platform.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace wp {

namespace {

// One line: the text with its line ends (and a record line's CR) made
// blanks and trailing blanks left out, then "\n".
void writeLineTo(std::FILE* f, std::string_view text) {
  std::string line(text);
  for (char& c : line)
    if (c == '\r' || c == '\n') c = ' ';
  while (!line.empty() && line.back() == ' ') line.pop_back();
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), f);
  std::fflush(f);
}

}  // namespace

UnattendedPlatform::UnattendedPlatform(Files& files, std::FILE* out, std::FILE* err, std::string program)
    : Platform(files), out_(out), err_(err), program_(std::move(program)) {}

int UnattendedPlatform::waitKey() {
  reportError("an unattended run was asked for a key; nothing is asked without a terminal");
  throw ProgramEnd{1};
}

void UnattendedPlatform::report(std::string_view line) { writeLineTo(out_, line); }

void UnattendedPlatform::reportError(std::string_view line) {
  writeLineTo(err_, program_.empty() ? std::string(line) : program_ + ": " + std::string(line));
}

double UnattendedPlatform::clockSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace wp
